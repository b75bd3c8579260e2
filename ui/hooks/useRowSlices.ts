import { useEffect, useState } from 'react';

// Building, styling and laying out thousands of rows in one go froze the
// window for seconds. The rows therefore reach the page a slice per frame:
// the first screenful at once, the rest in slices after it, until every row
// is there. A newer list (a keystroke in the search box) drops the slices
// still due for the older one and starts over from its own first rows.
// A slice after the first takes `rowsPerFrame` rows, and each one after it
// as many as the one before built in `frameBudget` milliseconds, measured
// from frame to frame, and at most twice as many: every slice costs the
// page a round of styling, layout and painting of its own. Measured with
// 10,000 rows on a machine without a GPU, slices that stayed at 250 rows
// (a fifth of a second each) brought the last row 1.3 to 1.6 times later
// than one pass over the whole list, at up to 1.6 times its processor time;
// slices grown to fill 0.4 s bring it sooner than that pass, and no frame
// waits longer than about that.
// A long list is built in blocks of rows (`useRowBlocks`): a slice then adds
// rows to the last blocks only, where rows added to one long column of them
// made the page restyle and lay out every row already there, each slice
// costing more than the one before.
// A list of up to `wholeList` rows is shown whole at once: measured side by
// side, it settles sooner so than in slices and freezes no longer. The sizes
// are one object so that the page's tests can show the same slicing with a
// list small enough for jsdom to build in a moment.
export const rowSlicing = { wholeList: 1000, firstRows: 30, rowsPerFrame: 250, frameBudget: 400, blockRows: 250 };

interface Keyed {
  id: string;
}

// How many leading rows of `items` to render, from the first `from` of them,
// when the rows of `kept` are in the page already: as many as add no more
// than `budget` rows not there yet, and at least the next `budget` ones. A
// narrower list of rows already shown, or a list with one row more or less,
// is thus shown whole at once.
export function rowsWithin(items: readonly Keyed[], kept: ReadonlySet<string>, budget: number, from = 0): number {
  if (items.length <= rowSlicing.wholeList) return items.length;
  let fresh = 0;
  let count = from;
  for (; count < items.length; count++) {
    if (kept.has(items[count].id)) continue;
    if (fresh === budget) break;
    fresh++;
  }
  return count;
}

interface Slices<T> {
  items: readonly T[];
  // The rows of the list before, still in the page: shown in their places
  // from the start, so that a cleared search builds only the rows it brings
  // back instead of taking down and building anew the ones it kept.
  kept: ReadonlySet<string>;
  count: number;
  // The last slice: the frame time it was asked for at, and its new rows.
  slice?: { at: number; rows: number };
}

// The new rows of the slice asked for at frame time `now`, after `last`.
export function sliceRows(last: Slices<Keyed>['slice'], now: number): number {
  const { rowsPerFrame, frameBudget } = rowSlicing;
  if (!last) return rowsPerFrame;
  const elapsed = now - last.at;
  const fitting = elapsed > 0 ? Math.floor((last.rows * frameBudget) / elapsed) : Infinity;
  return Math.max(rowsPerFrame, Math.min(fitting, 2 * last.rows));
}

const shownOf = <T extends Keyed>({ items, kept, count }: Slices<T>): readonly T[] =>
  count >= items.length
    ? items
    : kept.size === 0
      ? items.slice(0, count)
      : items.filter((item, i) => i < count || kept.has(item.id));

// The rows of `items` to render now, in their order: the leading ones and
// those already in the page; all of them once settled.
export function useRowSlices<T extends Keyed>(items: readonly T[]): readonly T[] {
  const [slices, setSlices] = useState<Slices<T>>(() => ({
    items,
    kept: new Set(),
    count: rowsWithin(items, new Set(), rowSlicing.firstRows),
  }));
  let current = slices;
  if (slices.items !== items) {
    // Adjusted while rendering, so that no frame shows the new list whole.
    const kept = new Set(shownOf(slices).map((item) => item.id));
    current = { items, kept, count: rowsWithin(items, kept, rowSlicing.firstRows) };
    setSlices(current);
  }
  const { count } = current;

  useEffect(() => {
    if (count >= items.length) return;
    const frame = requestAnimationFrame((at) =>
      setSlices((now) => {
        if (now.items !== items) return now;
        const rows = sliceRows(now.slice, at);
        return { ...now, count: rowsWithin(items, now.kept, rows, now.count), slice: { at, rows } };
      }),
    );
    return () => cancelAnimationFrame(frame);
  }, [items, count]);

  return shownOf(current);
}

export interface RowBlock<T> {
  key: number;
  start: number;
  rows: T[];
}

// Splits `rows` into blocks of about `size` rows, in order. A row stays in
// the block it was first placed in (`placed`, by id) for as long as that
// keeps the blocks in order, so that a narrowed list, and the full list
// again after it, leaves the rows where they were instead of moving them
// into other blocks, which would build them anew. A row first seen goes to
// the block its place in the list gives, or the block before it goes to.
export function rowBlocks<T extends Keyed>(
  rows: readonly T[],
  placed: Map<string, number>,
  size: number,
): RowBlock<T>[] {
  const blocks: RowBlock<T>[] = [];
  let current = 0;
  rows.forEach((row, index) => {
    let block = placed.get(row.id);
    if (block === undefined || block < current) {
      block = Math.max(current, Math.floor(index / size));
      placed.set(row.id, block);
    }
    const last = blocks.at(-1);
    if (last?.key === block) last.rows.push(row);
    else blocks.push({ key: block, start: index, rows: [row] });
    current = block;
  });
  return blocks;
}

// The blocks of `rows`, each row kept in its block for the life of the list.
export function useRowBlocks<T extends Keyed>(rows: readonly T[]): RowBlock<T>[] {
  const [placed] = useState(() => new Map<string, number>());
  return rowBlocks(rows, placed, rowSlicing.blockRows);
}
