import type { MouseEvent } from 'react';

// A button that waits for its own work is marked busy, not disabled: the
// engine takes the focus from a control that turns disabled and leaves it on
// the page's body, from where the next Tab starts over at the first control
// of the dialog or page, and Enter there presses that one. Busy, the button
// keeps the focus, so Tab goes on from it, and it ignores presses. It looks
// disabled through the caller's `aria-disabled:` classes.
export function busyButton<E extends Element>(busy: boolean, onClick: (event: MouseEvent<E>) => void) {
  return {
    'aria-disabled': busy || undefined,
    onClick: (event: MouseEvent<E>) => {
      if (!busy) onClick(event);
    },
  };
}
