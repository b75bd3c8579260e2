import { animate, motion } from 'framer-motion';
import { FileText } from 'lucide-react';
import {
  type MouseEvent,
  type PointerEvent,
  type ReactNode,
  memo,
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
} from 'react';
import { flushSync } from 'react-dom';
import { useNotificationStore } from '../stores/notificationStore';
import type { VaultItem } from '../stores/types';
import { useVaultStore } from '../stores/vaultStore';
import { ConfirmDialog } from './ConfirmDialog';
import { formatItemDate } from '../lib/formatting';
import { ItemTypeTile } from './ItemTypeTile';
import { type RowBlock, rowSlicing, useRowBlocks, useRowSlices } from '../hooks/useRowSlices';
import { useListTakenApartOnceGone } from '../hooks/takeApart';
import { CalendarIcon, SquarePenIcon, Trash2Icon } from './PathIcons';

interface DeleteConfirm {
  isOpen: boolean;
  item: { id: string; title: string } | null;
}

const closed: DeleteConfirm = { isOpen: false, item: null };
const rowSpring = { type: 'spring', stiffness: 400, damping: 25 } as const;

// Rows enter one after another, 0.1 s apart; past the first screenful they
// are simply there, so that a long list is never blank for seconds and a
// thousand rows do not each run an animation.
const STAGGERED_ROWS = 10;
export const entranceDelay = (index: number) => Math.min(index, STAGGERED_ROWS) * 0.1;

// Every row shows the same three icons: drawn once, placed in each.
const calendarIcon = CalendarIcon('w-4 h-4');
const openIcon = SquarePenIcon('w-5 h-5');
const deleteIcon = Trash2Icon('w-5 h-5');

const hoverTransition = { ...rowSpring, duration: 0.2 } as const;
const hovered = { scale: 1.02, y: -2 };
const resting = { scale: 1, y: 0 };

// Locale formatting is slow next to everything else a row does, and a
// cleared search brings back hundreds of rows shown a moment ago: each text
// is kept for the span of ages its form covers (under a day, under a week,
// older), and the list looks the texts up on every render, so a reload
// shows each date in the form that fits the time of that reload.
const DAY_MS = 24 * 3_600_000;
const WEEK_MS = 7 * DAY_MS;
const dateTexts = new Map<string, { text: string; from: number; until: number }>();
function rowDate(timestamp: string): string {
  const now = Date.now();
  const kept = dateTexts.get(timestamp);
  if (kept && kept.from <= now && now < kept.until) return kept.text;
  const time = new Date(timestamp).getTime();
  const age = now - time;
  const [from, until] = Number.isNaN(time)
    ? [-Infinity, Infinity]
    : age < DAY_MS
      ? [-Infinity, time + DAY_MS]
      : age < WEEK_MS
        ? [time + DAY_MS, time + WEEK_MS]
        : [time + WEEK_MS, Infinity];
  const text = formatItemDate(timestamp, now);
  dateTexts.set(timestamp, { text, from, until });
  return text;
}

interface ItemRowProps {
  item: VaultItem;
  date: string;
  delay: number;
  animated: boolean;
  // Given for a row far from the view: the row is built as its card and
  // title alone, this high, until it comes near.
  bare?: number;
  onSelect: (item: VaultItem) => void;
  onDelete: (id: string, title: string) => void;
}

// A search or reload brings fresh item objects for the same items; a row
// follows only a change in what it shows.
const sameRow = (a: ItemRowProps, b: ItemRowProps) =>
  a.item.id === b.item.id &&
  a.item.title === b.item.title &&
  a.item.item_type === b.item.item_type &&
  a.item.updated_at === b.item.updated_at &&
  a.item.created_at === b.item.created_at &&
  a.date === b.date &&
  a.delay === b.delay &&
  a.bare === b.bare &&
  a.onSelect === b.onSelect &&
  a.onDelete === b.onDelete;

// The same spring on hover as the animated rows, started only when the
// pointer arrives, so a plain row costs nothing until then.
function hoverSpring(to: typeof hovered) {
  return (e: PointerEvent<HTMLDivElement>) => {
    if (e.pointerType !== 'touch') animate(e.currentTarget, to, hoverTransition);
  };
}
const onHoverStart = hoverSpring(hovered);
const onHoverEnd = hoverSpring(resting);

// A small icon button of a row; its click stays off the row's own.
function RowButton({
  label,
  hover,
  onPress,
  children,
}: {
  label: string;
  hover: string;
  onPress: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={(e: MouseEvent) => {
        e.stopPropagation();
        onPress();
      }}
      className={'p-2 rounded-lg transition-colors text-ink-muted ' + hover}
    >
      {children}
    </button>
  );
}

// Memoised: a keystroke in the search box re-renders the dashboard, and
// with a thousand rows only the rows whose props changed should follow.
// The row itself lays out its tile, texts and buttons, the texts taking the
// width between them, and the date is spaced by a flex gap: each node of a
// row is built, restyled and laid out whenever a thousand rows appear at
// once, and neither needs a wrapper of its own or a sibling selector.
const ItemRow = memo(function ItemRow({ item, date, delay, animated, bare, onSelect, onDelete }: ItemRowProps) {
  // Fixed when the row first appears: only the first screenful plays the
  // staggered entrance; a row that moves up later never replays it.
  const [entering] = useState(animated);
  // No backdrop blur of their own: behind the rows lies only the page's
  // gradient, which a blur leaves as it is, while a thousand blurred layers
  // made every scrolled frame take a tenth of a second.
  const shared = {
    'data-testid': 'item-row',
    'data-item-id': item.id,
    onClick: () => onSelect(item),
    className:
      'flex items-center p-6 rounded-2xl border cursor-pointer bg-glass border-glass-edge ' +
      'hover:bg-sky-200/35 shadow-lg hover:shadow-xl dark:hover:bg-white/15 dark:shadow-none dark:hover:shadow-none',
  };
  const content = (
    <>
      <ItemTypeTile itemType={item.item_type} />
      <div className="ml-4 min-w-0 flex-1">
        <h3 className="text-lg font-semibold truncate text-ink">{item.title}</h3>
        <div className="flex items-center gap-3 mt-1">
          <span className="text-sm px-2 py-1 rounded-full bg-sky-200/40 text-slate-700 dark:bg-white/20 dark:text-gray-300">
            {item.item_type}
          </span>
          <span className="flex items-center gap-1 text-sm text-ink-muted">
            {calendarIcon}
            {date}
          </span>
        </div>
      </div>
      <div className="flex items-center gap-2 shrink-0">
        <RowButton
          label="Open"
          hover="hover:bg-gray-100 hover:text-ink dark:hover:bg-white/10"
          onPress={() => onSelect(item)}
        >
          {openIcon}
        </RowButton>
        <RowButton
          label="Delete"
          hover="hover:bg-red-50 hover:text-red-600 dark:hover:bg-red-500/20 dark:hover:text-red-400"
          onPress={() => onDelete(item.id, item.title)}
        >
          {deleteIcon}
        </RowButton>
      </div>
    </>
  );
  if (bare !== undefined) {
    return (
      <div {...shared} style={{ height: bare }}>
        <h3 className="text-lg font-semibold truncate text-ink">{item.title}</h3>
      </div>
    );
  }
  if (!entering) {
    return (
      <div {...shared} onPointerEnter={onHoverStart} onPointerLeave={onHoverEnd}>
        {content}
      </div>
    );
  }
  return (
    <motion.div
      {...shared}
      initial={{ opacity: 0, y: 20 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ ...rowSpring, delay }}
      whileHover={{ ...hovered, transition: hoverTransition }}
    >
      {content}
    </motion.div>
  );
}, sameRow);

interface RowHandlers {
  onSelect: (item: VaultItem) => void;
  onDelete: (id: string, title: string) => void;
}

// A block follows only a change of its rows or of their place: a slice or a
// search leaves the blocks it does not touch as they are.
const sameBlock = (a: RowBlockProps, b: RowBlockProps) =>
  a.block.start === b.block.start &&
  a.first === b.first &&
  a.pitch === b.pitch &&
  a.nearFrom === b.nearFrom &&
  a.nearTo === b.nearTo &&
  a.onSelect === b.onSelect &&
  a.onDelete === b.onDelete &&
  a.block.rows.length === b.block.rows.length &&
  a.block.rows.every((row, i) => row === b.block.rows[i]);

interface RowBlockProps extends RowHandlers {
  block: RowBlock<VaultItem>;
  first: boolean;
  // The distance from one row to the next, once measured (else 0).
  pitch: number;
  // The places in the list of this block's rows near the view.
  nearFrom: number;
  nearTo: number;
  // The ids of the rows built whole so far: they stay whole.
  built: Set<string>;
}

// The gap between two rows of a block (`gap-4`).
const ROW_GAP = 16;

// Laid out on its own: its rows are laid out again only when it changes.
// Away from the view, a block is neither laid out nor painted
// (`content-visibility: auto`): it holds the height its rows will take,
// every row being as high as the first, until it comes near the view, and
// the height it last had after that. With tens of thousands of rows, laying
// out and painting the rows far out of view was most of what the window did.
const RowBlockView = memo(function RowBlockView({
  block,
  first,
  pitch,
  nearFrom,
  nearTo,
  built,
  onSelect,
  onDelete,
}: RowBlockProps) {
  // A row is built whole once it comes near the view, and stays so; the
  // first screenful and every row before the rows' pitch is known always.
  const whole = (item: VaultItem, place: number) => {
    if (!pitch || place < STAGGERED_ROWS || built.has(item.id)) return true;
    if (place < nearFrom || place >= nearTo) return false;
    built.add(item.id);
    return true;
  };
  const style = pitch
    ? ({ contentVisibility: 'auto', containIntrinsicHeight: `auto ${block.rows.length * pitch - ROW_GAP}px` } as const)
    : undefined;
  return (
    <div className={'flex flex-col gap-4 [contain:layout_style]' + (first ? '' : ' mt-4')} style={style}>
      {block.rows.map((item, i) => (
        <ItemRow
          key={item.id}
          item={item}
          date={rowDate(item.updated_at)}
          delay={entranceDelay(block.start + i)}
          animated={block.start + i < STAGGERED_ROWS}
          bare={whole(item, block.start + i) ? undefined : pitch - ROW_GAP}
          onSelect={onSelect}
          onDelete={onDelete}
        />
      ))}
    </div>
  );
}, sameBlock);

// Rows within this many heights of the view above and below it are built
// whole; the places near the view are counted in steps of `NEAR_STEP` rows,
// so that a scroll changes them, and builds rows, only now and then.
const NEAR_VIEWS = 2;
const NEAR_STEP = 25;

function scrollingArea(element: HTMLElement): HTMLElement | null {
  for (let e = element.parentElement; e; e = e.parentElement) {
    const { overflowY } = getComputedStyle(e);
    if (overflowY === 'auto' || overflowY === 'scroll') return e;
  }
  return null;
}

// The places in the list of the rows near the view of `area`, every row
// `pitch` below the one before it.
function nearPlaces(list: HTMLElement, area: HTMLElement, pitch: number): [number, number] {
  const view = area.getBoundingClientRect();
  const top = list.getBoundingClientRect().top;
  const margin = NEAR_VIEWS * view.height;
  const from = Math.floor((view.top - margin - top) / pitch / NEAR_STEP) * NEAR_STEP;
  const to = Math.ceil((view.bottom + margin - top) / pitch / NEAR_STEP) * NEAR_STEP;
  return [Math.max(0, from), Math.max(0, to)];
}

// The rows still to come keep their room from the first slice on, so the
// list, and the page's gradient that spans it, keep the height they settle
// at: where the page grew with every slice, its gradient changed with each,
// and with it every pixel of the window to draw.
function LongList({ rows, total, onSelect, onDelete }: RowHandlers & { rows: readonly VaultItem[]; total: number }) {
  const blocks = useRowBlocks(rows);
  const list = useRef<HTMLDivElement>(null);
  const [pitch, setPitch] = useState(0);
  const [near, setNear] = useState<[number, number]>([0, Infinity]);
  const [built] = useState(() => new Set<string>());
  const missing = total - rows.length;
  // Room below the rows for the ones still to come, at the distance from
  // one row to the next, read off the first two rows once laid out.
  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    let measured = pitch;
    if (!measured) {
      const [first, second] = element.querySelectorAll<HTMLElement>('[data-testid=item-row]');
      if (first && second) measured = Math.max(0, second.offsetTop - first.offsetTop);
      if (measured) setPitch(measured);
    }
    element.style.paddingBottom = missing > 0 && measured ? `${missing * measured}px` : '';
  }, [missing, pitch]);

  // Far from the view, a row is built as its card and title alone: with
  // tens of thousands of rows, building, styling and keeping each row's
  // tile, badge, date and buttons was most of the time and memory the list
  // took. Rows coming near are built whole in the same frame as the scroll
  // that brings them, before it is drawn.
  useLayoutEffect(() => {
    const element = list.current;
    const area = element && pitch ? scrollingArea(element) : null;
    if (!element || !area) return;
    const update = () => {
      const [from, to] = nearPlaces(element, area, pitch);
      setNear((now) => (now[0] === from && now[1] === to ? now : [from, to]));
    };
    update();
    const onScroll = () => flushSync(update);
    area.addEventListener('scroll', onScroll, { passive: true });
    // A taller window shows more rows without a scroll.
    window.addEventListener('resize', onScroll);
    return () => {
      area.removeEventListener('scroll', onScroll);
      window.removeEventListener('resize', onScroll);
    };
  }, [pitch]);
  useListTakenApartOnceGone(list);
  return (
    <div ref={list} className="[contain:layout_style]" data-testid="item-list">
      {blocks.map((block, i) => {
        const end = block.start + block.rows.length;
        const [from, to] = [Math.max(near[0], block.start), Math.min(near[1], end)];
        return (
          <RowBlockView
            key={block.key}
            block={block}
            first={i === 0}
            pitch={pitch}
            nearFrom={from < to ? from : 0}
            nearTo={from < to ? to : 0}
            built={built}
            onSelect={onSelect}
            onDelete={onDelete}
          />
        );
      })}
    </div>
  );
}

// Memoised: the dashboard re-renders for the search box's own text before
// the search's reply arrives, and a thousand rows need not be walked for it.
// Until `loaded` (the vault's first list of this session has arrived), an
// empty list shows nothing at all, not the empty vault's invitation.
export const ItemList = memo(function ItemList({ items, loaded = true }: { items: VaultItem[]; loaded?: boolean }) {
  const setSelectedItem = useVaultStore((s) => s.setSelectedItem);
  const deleteItem = useVaultStore((s) => s.deleteItem);
  const addNotification = useNotificationStore((s) => s.addNotification);
  const [deleteConfirm, setDeleteConfirm] = useState<DeleteConfirm>(closed);
  const rows = useRowSlices(items);
  const shortList = useRef<HTMLDivElement>(null);
  useListTakenApartOnceGone(shortList);
  const [wasLong, setWasLong] = useState(false);
  const long = wasLong || items.length > rowSlicing.wholeList;
  if (long && !wasLong) setWasLong(true);

  const handleDeleteClick = useCallback(
    (id: string, title: string) => setDeleteConfirm({ isOpen: true, item: { id, title } }),
    [],
  );

  const handleConfirmDelete = async () => {
    const target = deleteConfirm.item;
    if (!target) return;
    try {
      await deleteItem(target.id);
      addNotification({
        type: 'success',
        title: 'Item deleted',
        message: `"${target.title}" has been permanently deleted`,
      });
      setDeleteConfirm(closed);
    } catch {
      addNotification({
        type: 'error',
        title: 'Delete failed',
        message: 'Failed to delete the item. Please try again.',
      });
    }
  };

  if (items.length === 0) {
    if (!loaded) return null;
    return (
      <motion.div
        initial={{ opacity: 0, y: 20 }}
        animate={{ opacity: 1, y: 0 }}
        className={
          'p-12 text-center rounded-2xl backdrop-blur-xl border bg-white/60 border-gray-300 dark:bg-white/10 dark:border-white/20'
        }
      >
        <div className="w-16 h-16 mx-auto mb-4 bg-gradient-to-r from-gray-400 to-gray-500 rounded-2xl flex items-center justify-center">
          <FileText className="w-8 h-8 text-white" />
        </div>
        <h3 className="text-xl font-semibold mb-2 text-ink">No items found</h3>
        <p className="text-ink-soft">Start by creating your first secure note or password</p>
      </motion.div>
    );
  }

  // A long list is laid out in containment, in blocks of rows: rows added to
  // thousands then lay out without the page around the list, or the blocks
  // already there, being laid out again with them. A list shown whole at
  // once is left as it was: its scrolling measured slower so. Once long, the
  // list stays in blocks (`long`), so that a search narrowing it keeps its
  // rows.
  return (
    <>
      {long ? (
        <LongList rows={rows} total={items.length} onSelect={setSelectedItem} onDelete={handleDeleteClick} />
      ) : (
        <div ref={shortList} className="flex flex-col gap-4" data-testid="item-list">
          {rows.map((item, index) => (
            <ItemRow
              key={item.id}
              item={item}
              date={rowDate(item.updated_at)}
              delay={entranceDelay(index)}
              animated={index < STAGGERED_ROWS}
              onSelect={setSelectedItem}
              onDelete={handleDeleteClick}
            />
          ))}
        </div>
      )}
      <ConfirmDialog
        isOpen={deleteConfirm.isOpen}
        onClose={() => setDeleteConfirm(closed)}
        onConfirm={handleConfirmDelete}
        title="Delete Item"
        message={`Are you sure you want to permanently delete "${deleteConfirm.item?.title ?? ''}"? This action cannot be undone.`}
        confirmText="Delete"
        cancelText="Cancel"
        type="danger"
      />
    </>
  );
});
