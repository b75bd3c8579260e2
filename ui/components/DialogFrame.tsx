import { motion } from 'framer-motion';
import { type ReactNode, useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { dialogStyles } from '../lib/dialogStyles';

interface DialogFrameProps {
  onClose: () => void;
  panelClassName: string;
  children: ReactNode;
  label?: string;
}

const FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');
const FIELD = /^(INPUT|TEXTAREA|SELECT)$/;

// What Tab may reach inside the panel, in document order; elements that are
// not laid out (the hidden file input) have no box and are skipped.
function tabStops(panel: HTMLElement): HTMLElement[] {
  return [...panel.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((e) => e.getClientRects().length > 0);
}

// Open panels, the most recent last: only that one keeps the keyboard.
const openPanels: HTMLElement[] = [];
// The control of each open panel that last had the focus. The engine leaves
// the focus on the body when the focused control turns disabled or leaves
// the page; Tab then goes on from where that control was.
const lastFocused = new WeakMap<HTMLElement, Element>();
// On the body while any panel is open: where the engine draws no backdrop
// blur, the page then blurs itself (index.css).
const DIALOG_OPEN = 'dialog-open';

// WebKitGTK names Shift+Tab's key "Unidentified" (the keyboard sends
// ISO_Left_Tab); its code stays "Tab".
const isTab = (event: KeyboardEvent) => event.key === 'Tab' || event.code === 'Tab';

function onTab(event: KeyboardEvent) {
  const panel = openPanels.at(-1);
  if (!panel || !isTab(event) || event.altKey || event.ctrlKey || event.metaKey) return;
  // Every Tab is moved by hand: focus can sit outside the panel (on a toast's
  // button, or on the body once the focused control went away), and from
  // there the browser would walk the page under the backdrop.
  event.preventDefault();
  const stops = tabStops(panel);
  if (stops.length === 0) {
    panel.focus();
    return;
  }
  const n = stops.length;
  const focused = document.activeElement;
  const current = !focused || focused === document.body ? (lastFocused.get(panel) ?? focused) : focused;
  const index = stops.indexOf(current as HTMLElement);
  let next: number;
  if (index !== -1) {
    next = (index + (event.shiftKey ? n - 1 : 1)) % n;
  } else if (current instanceof Node && panel.contains(current)) {
    // On a spot between stops (the panel itself, plain text, a control
    // that is disabled now): step from there in document order.
    const after = stops.findIndex((s) => current.compareDocumentPosition(s) & Node.DOCUMENT_POSITION_FOLLOWING);
    if (!event.shiftKey) next = after === -1 ? 0 : after;
    else next = after <= 0 ? n - 1 : after - 1;
  } else {
    next = event.shiftKey ? n - 1 : 0;
  }
  // Moved by the keyboard: the ring shows, whatever put the focus where it
  // was (the engine takes the option; the DOM types do not list it yet).
  // The engine's own scroll to a focused control ignores the panel's scroll
  // padding and leaves the ring cut at the panel's edge; this one keeps it.
  stops[next].focus({ focusVisible: true, preventScroll: true } as FocusOptions);
  stops[next].scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
}

// The darkened backdrop with its centred panel. A click on the backdrop
// closes; clicks inside the panel stay there. A press that began inside the
// panel (selecting a field's text) and ends over the backdrop makes a click
// on the backdrop too, so only a press that began there closes. The owner unmounts the frame
// to close it, so there is no exit animation. It is drawn into the body: a
// blurred or moving ancestor would otherwise pin the "fixed" backdrop to
// itself instead of the window.
//
// The panel is modal for the keyboard too: it takes the focus when it opens
// (its first field, else its first button), Tab and Shift+Tab cycle inside
// it, and the control that had the focus before gets it back on closing.
export function DialogFrame({ onClose, panelClassName, children, label }: DialogFrameProps) {
  const panelRef = useRef<HTMLDivElement>(null);
  // Read while rendering the opening, before anything inside takes focus.
  const [opener] = useState(() => document.activeElement);
  const pressedOnBackdrop = useRef(false);

  useEffect(() => {
    const panel = panelRef.current;
    if (!panel) return;
    openPanels.push(panel);
    const remember = (event: FocusEvent) => lastFocused.set(panel, event.target as Element);
    panel.addEventListener('focusin', remember);
    if (openPanels.length === 1) {
      document.addEventListener('keydown', onTab, true);
      document.body.classList.add(DIALOG_OPEN);
    }
    const stops = tabStops(panel);
    const first = stops.find((e) => FIELD.test(e.tagName)) ?? stops.find((e) => e.tagName === 'BUTTON') ?? panel;
    first.focus();
    return () => {
      panel.removeEventListener('focusin', remember);
      openPanels.splice(openPanels.indexOf(panel), 1);
      if (openPanels.length === 0) {
        document.removeEventListener('keydown', onTab, true);
        document.body.classList.remove(DIALOG_OPEN);
      }
      if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    };
  }, [opener]);

  return createPortal(
    <motion.div
      className={dialogStyles.backdrop}
      initial={{ opacity: 0 }}
      animate={{ opacity: 1 }}
      onMouseDown={(e) => (pressedOnBackdrop.current = e.target === e.currentTarget)}
      onClick={(e) => {
        if (pressedOnBackdrop.current && e.target === e.currentTarget) onClose();
        pressedOnBackdrop.current = false;
      }}
      data-testid="dialog-backdrop"
    >
      <motion.div
        ref={panelRef}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        style={{ outline: 'none' }}
        className={panelClassName}
        initial={{ opacity: 0, scale: 0.9, y: 20 }}
        animate={{ opacity: 1, scale: 1, y: 0 }}
        transition={{ type: 'spring', stiffness: 300, damping: 30 }}
        onClick={(e) => e.stopPropagation()}
      >
        {children}
      </motion.div>
    </motion.div>,
    document.body,
  );
}
