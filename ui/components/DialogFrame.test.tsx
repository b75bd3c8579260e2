import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { DialogFrame } from './DialogFrame';

function show() {
  const onClose = vi.fn();
  render(
    <DialogFrame onClose={onClose} panelClassName="" label="Edit">
      <p>Some text</p>
      <input aria-label="Title" />
    </DialogFrame>,
  );
  return onClose;
}

const backdrop = () => screen.getByTestId('dialog-backdrop');
const field = () => screen.getByRole('textbox', { name: 'Title' });
const text = () => screen.getByText('Some text');

describe('DialogFrame backdrop', () => {
  it.each([
    ['pressed and released on the backdrop', 'closes', backdrop, backdrop, 1],
    ['pressed in a field and released on the backdrop', 'stays', field, backdrop, 0],
    ['pressed on the panel text and released on the backdrop', 'stays', text, backdrop, 0],
    ['pressed and released in a field', 'stays', field, field, 0],
  ])('%s: the dialog %s and keeps what was typed', async (_, __, from, to, closes) => {
    const onClose = show();
    const user = userEvent.setup();
    await user.type(field(), 'typed');
    await user.pointer([{ keys: '[MouseLeft>]', target: from() }, { target: to() }, { keys: '[/MouseLeft]' }]);
    expect(onClose).toHaveBeenCalledTimes(closes);
    expect(field()).toHaveValue('typed');
  });

  it('after a drag out of a field, a later press on the backdrop still closes', async () => {
    const onClose = show();
    const user = userEvent.setup();
    await user.pointer([{ keys: '[MouseLeft>]', target: field() }, { target: backdrop() }, { keys: '[/MouseLeft]' }]);
    await user.pointer([{ keys: '[MouseLeft>]', target: backdrop() }, { keys: '[/MouseLeft]' }]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

describe('DialogFrame on the body', () => {
  // The page blurs itself behind dialogs by this mark where the engine draws
  // no backdrop blur: it stays while any dialog is open, a second one stacked
  // on the first included, and goes with the last.
  it('marks the body while any dialog is open', () => {
    const stacked = (second: boolean) => (
      <>
        <DialogFrame onClose={() => undefined} panelClassName="" label="First">
          <p>first</p>
        </DialogFrame>
        {second && (
          <DialogFrame onClose={() => undefined} panelClassName="" label="Second">
            <p>second</p>
          </DialogFrame>
        )}
      </>
    );
    const open = () => document.body.classList.contains('dialog-open');
    const { rerender, unmount } = render(stacked(true));
    expect(open()).toBe(true);
    rerender(stacked(false));
    expect(open()).toBe(true);
    unmount();
    expect(open()).toBe(false);
  });
});
