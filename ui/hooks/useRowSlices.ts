import { useEffect, useState } from 'react';

// Building, styling and laying out thousands of rows in one go froze the
// window for seconds. The rows therefore reach the page a slice per frame:
// the first screenful at once, the rest in slices after it, until every row
// is there. A newer list (a keystroke in the search box) drops the slices
// still due for the older one and starts over from its own first rows.
// A list of up to `wholeList` rows is shown whole at once: measured side by
// side, it settles sooner so than in slices and freezes no longer. The sizes
// are one object so that the page's tests can show the same slicing with a
// list small enough for jsdom to build in a moment.
export const rowSlicing = { wholeList: 1000, firstRows: 30, rowsPerFrame: 250 };

interface Keyed {
  id: string;
}

// How many leading rows of `items` to render when the rows of `rendered` are
// in the page already: as many as add no more than `budget` rows not there
// yet, and at least the first `budget` ones. A narrower list of rows already
// shown, or a list with one row more or less, is thus shown whole at once.
export function rowsWithin(items: readonly Keyed[], rendered: ReadonlySet<string>, budget: number): number {
  if (items.length <= rowSlicing.wholeList) return items.length;
  let fresh = 0;
  let count = 0;
  for (; count < items.length; count++) {
    if (rendered.has(items[count].id)) continue;
    if (fresh === budget) break;
    fresh++;
  }
  return count;
}

interface Slices<T> {
  items: readonly T[];
  count: number;
}

// The leading rows of `items` to render now; all of them once settled.
export function useRowSlices<T extends Keyed>(items: readonly T[]): readonly T[] {
  const [slices, setSlices] = useState<Slices<T>>(() => ({
    items,
    count: rowsWithin(items, new Set(), rowSlicing.firstRows),
  }));
  let current = slices;
  if (slices.items !== items) {
    // Adjusted while rendering, so that no frame shows the new list whole.
    const rendered = new Set(slices.items.slice(0, slices.count).map((item) => item.id));
    current = { items, count: rowsWithin(items, rendered, rowSlicing.firstRows) };
    setSlices(current);
  }
  const { count } = current;

  useEffect(() => {
    if (count >= items.length) return;
    const frame = requestAnimationFrame(() =>
      setSlices((now) =>
        now.items === items ? { items, count: Math.min(items.length, now.count + rowSlicing.rowsPerFrame) } : now,
      ),
    );
    return () => cancelAnimationFrame(frame);
  }, [items, count]);

  return count >= items.length ? items : items.slice(0, count);
}
