import { render } from '@testing-library/react';
import { Calendar, File, FileText, Key, type LucideIcon, SquarePen, Trash2 } from 'lucide-react';
import type { JSX } from 'react';
import { describe, expect, it } from 'vitest';
import { ItemTypeTile } from './ItemTypeTile';
import { CalendarIcon, FileIcon, FileTextIcon, KeyIcon, type PathIcon, SquarePenIcon, Trash2Icon } from './PathIcons';

// The icon set's glyph as one path: its shapes in their own order, a
// rectangle or circle written as the path the format defines for it, and a
// leading relative move (which starts a lone path like an absolute one)
// written as an absolute move and a relative line.
function glyphPath(svg: SVGSVGElement): string {
  return [...svg.children]
    .map((shape) => {
      const n = (name: string) => Number(shape.getAttribute(name));
      switch (shape.tagName) {
        case 'path':
          return shape.getAttribute('d')!.replace(/^m(-?[\d.]+)[ ,](-?[\d.]+)(?=[ ,]?-?[\d.])[ ,]?/, 'M$1 $2l');
        case 'rect': {
          const [x, y, w, h, r] = [n('x'), n('y'), n('width'), n('height'), n('rx')];
          return (
            `M${x + r} ${y}h${w - 2 * r}a${r} ${r} 0 0 1 ${r} ${r}v${h - 2 * r}a${r} ${r} 0 0 1-${r} ${r}` +
            `H${x + r}a${r} ${r} 0 0 1-${r}-${r}V${y + r}a${r} ${r} 0 0 1 ${r}-${r}Z`
          );
        }
        case 'circle': {
          const [cx, cy, r] = [n('cx'), n('cy'), n('r')];
          return `M${cx + r} ${cy}a${r} ${r} 0 1 1-${2 * r} 0a${r} ${r} 0 1 1 ${2 * r} 0Z`;
        }
        default:
          throw new Error('no path form for ' + shape.tagName);
      }
    })
    .join('');
}

const drawnSvg = (element: JSX.Element) => render(element).container.querySelector('svg')!;

describe('PathIcons', () => {
  const cases: [string, PathIcon, LucideIcon][] = [
    ['file', FileIcon, File],
    ['file-text', FileTextIcon, FileText],
    ['key', KeyIcon, Key],
    ['calendar', CalendarIcon, Calendar],
    ['square-pen', SquarePenIcon, SquarePen],
    ['trash-2', Trash2Icon, Trash2],
  ];
  // The stroke itself comes from the stylesheet's class; the real-window
  // suite compares it with the icon set's.
  it.each(cases)('draws %s with the strokes of the icon set', (name, drawn, Glyph) => {
    const svg = drawnSvg(drawn('w-5 h-5'));
    const glyph = drawnSvg(<Glyph className="w-5 h-5" />);
    for (const attribute of ['viewBox', 'aria-hidden']) {
      expect(svg.getAttribute(attribute), attribute).toBe(glyph.getAttribute(attribute));
    }
    expect([...svg.classList]).toEqual(['stroke-icon', 'lucide', 'lucide-' + name, 'w-5', 'h-5']);
    expect(svg.children).toHaveLength(1);
    expect(svg.querySelector('path')!.getAttribute('d')).toBe(glyphPath(glyph));
  });
});

describe('ItemTypeTile', () => {
  it.each([
    ['Note', 'lucide-file-text', 'from-green-500'],
    ['Password', 'lucide-key', 'from-purple-500'],
    ['Document', 'lucide-file', 'from-orange-500'],
    ['note', 'lucide-file-text', 'from-blue-500'],
    ['Card', 'lucide-file-text', 'from-blue-500'],
  ])('shows a %s with the %s icon on the %s gradient', (type, icon, gradient) => {
    const { container } = render(<ItemTypeTile itemType={type} />);
    const tile = container.firstElementChild!;
    expect(tile.className.split(' ')).toContain(gradient);
    expect(tile.querySelector('svg')!.classList).toContain(icon);
  });
});
