import { type RefObject, useEffect } from 'react';

// An element the motion library has animated stays in memory for good in
// this engine: the finished animation keeps its handler, and the handler
// holds the element. Every node still attached to such an element stays with
// it, so a screen left behind kept all its nodes, a list all its rows. Once a
// tree is gone from the page, taking it apart leaves each such element only
// itself to keep.

// A list's rows are taken out of their blocks (or a short list's rows
// emptied), one call for each block: cheap even for tens of thousands of rows.
export function takeApartList(list: Element): void {
  for (const child of list.children) child.replaceChildren();
  list.replaceChildren();
}

// The lists first, then every element of what is left (a screen's frame,
// cards and charts: a few hundred nodes).
export function takeApart(root: Element): void {
  for (const list of root.querySelectorAll('[data-testid=item-list]')) {
    takeApartList(list);
    list.remove();
  }
  for (const element of root.querySelectorAll('*')) element.replaceChildren();
}

// A list lets go of its rows once gone from the page.
export function useListTakenApartOnceGone(list: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    const element = list.current;
    return () => {
      if (element && !element.isConnected) takeApartList(element);
    };
  }, [list]);
}
