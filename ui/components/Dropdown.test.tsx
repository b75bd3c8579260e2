import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { Dropdown, choosePlacement } from './Dropdown';

const options = [
  { value: 5, label: '5 minutes' },
  { value: 15, label: '15 minutes' },
  { value: 30, label: '30 minutes' },
  { value: 60, label: '1 hour' },
  { value: 120, label: '2 hours' },
];

describe('choosePlacement', () => {
  // Five options need 5 * 40 + 16 = 216 px.
  it.each([
    [300, 0, 'bottom'],
    [300, 1000, 'bottom'],
    [200, 400, 'top'],
    [200, 210, 'bottom'],
    [215, 217, 'top'],
    [216, 400, 'bottom'],
    [100, 216, 'bottom'],
  ])('%i px below and %i above opens %s', (below, above, placement) => {
    expect(choosePlacement(below, above, 5)).toBe(placement);
  });
});

describe('Dropdown', () => {
  function show(value: number) {
    const onChange = vi.fn();
    render(
      <div>
        <p>outside</p>
        <Dropdown options={options} value={value} onChange={onChange} />
      </div>,
    );
    return onChange;
  }

  it('shows the label of the selected option', () => {
    show(60);
    expect(screen.getByRole('button')).toHaveTextContent('1 hour');
  });

  it('shows the placeholder when the value matches no option strictly', () => {
    show('60' as unknown as number);
    expect(screen.getByRole('button')).toHaveTextContent('Select an option');
  });

  it('reports the chosen value once and closes', async () => {
    const onChange = show(15);
    await userEvent.click(screen.getByRole('button'));
    await userEvent.click(screen.getByRole('option', { name: '2 hours' }));
    expect(onChange.mock.calls).toEqual([[120]]);
    expect(screen.getByRole('button')).toHaveAttribute('aria-expanded', 'false');
  });

  it('closes without a choice on a press outside or on its button again', async () => {
    const onChange = show(15);
    await userEvent.click(screen.getByRole('button'));
    expect(screen.getByRole('listbox')).toBeInTheDocument();
    await userEvent.click(screen.getByText('outside'));
    expect(screen.getByRole('button')).toHaveAttribute('aria-expanded', 'false');
    await userEvent.click(screen.getByRole('button'));
    await userEvent.click(screen.getByRole('button', { expanded: true }));
    expect(screen.getByRole('button', { expanded: false })).toBeInTheDocument();
    expect(onChange).not.toHaveBeenCalled();
  });
});
