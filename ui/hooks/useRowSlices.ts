import { useEffect, useRef, useState } from 'react';

// Building, styling and laying out thousands of rows in one go froze the
// window for seconds. The rows therefore reach the page a slice per frame:
// the first screenful at once, the rest in slices after it, until every row
// is there. A newer list (a keystroke in the search box) drops the slices
// still due for the older one and starts over from its own first rows.
export const FIRST_ROWS = 30;
// A slice is sized so that a frame adding rows takes about this long, well
// under the quarter second after which a page feels stuck, whatever else the
// machine is busy with and however the cost of a row grows with the list.
const FRAME_MS = 100;
const FIRST_SLICE = 100;
const SLICE_RANGE = [20, 1000] as const;

function nextSlice(slice: number, frameMs: number): number {
  const fitted = Math.round((slice * FRAME_MS) / Math.max(frameMs, 1));
  return Math.min(SLICE_RANGE[1], Math.max(SLICE_RANGE[0], fitted));
}

interface Keyed {
  id: string;
}

// How many leading rows of `items` to render when the rows of `rendered` are
// in the page already: as many as add no more than `budget` rows not there
// yet, and at least the first `budget` ones. A narrower list of rows already
// shown, or a list with one row more or less, is thus shown whole at once.
export function rowsWithin(items: readonly Keyed[], rendered: ReadonlySet<string>, budget: number): number {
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
    count: rowsWithin(items, new Set(), FIRST_ROWS),
  }));
  let current = slices;
  if (slices.items !== items) {
    // Adjusted while rendering, so that no frame shows the new list whole.
    const rendered = new Set(slices.items.slice(0, slices.count).map((item) => item.id));
    current = { items, count: rowsWithin(items, rendered, FIRST_ROWS) };
    setSlices(current);
  }
  const { count } = current;
  // The last slice's size and when it was asked for: the next frame shows
  // what rendering, styling and laying it out took.
  const pace = useRef({ slice: FIRST_SLICE, askedAt: NaN });

  useEffect(() => {
    if (count >= items.length) {
      pace.current.askedAt = NaN;
      return;
    }
    const frame = requestAnimationFrame((now) => {
      const { slice, askedAt } = pace.current;
      const next = Number.isNaN(askedAt) ? slice : nextSlice(slice, now - askedAt);
      pace.current = { slice: next, askedAt: now };
      setSlices((shown) =>
        shown.items === items ? { items, count: Math.min(items.length, shown.count + next) } : shown,
      );
    });
    return () => cancelAnimationFrame(frame);
  }, [items, count]);

  return count >= items.length ? items : items.slice(0, count);
}
