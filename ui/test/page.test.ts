/// <reference types="vite/client" />
import { describe, expect, it } from 'vitest';
import html from '../index.html?raw';

const page = new DOMParser().parseFromString(html, 'text/html');
const head = page.head;

describe('the page', () => {
  it('declares its language, character set, viewport, colour, title and icons', () => {
    expect(page.documentElement.lang).toBe('en');
    expect(head.querySelector('meta[charset]')?.getAttribute('charset')).toBe('UTF-8');
    expect(head.querySelector('meta[name="viewport"]')?.getAttribute('content')).toBe('width=device-width, initial-scale=1.0');
    expect(head.querySelector('meta[name="theme-color"]')?.getAttribute('content')).toBe('#1e293b');
    expect(head.querySelector('title')?.textContent).toBe('Velloran Vault');
    expect(head.querySelector('link[rel="icon"]')?.getAttribute('href')).toBe('/logo.png');
    expect(head.querySelector('link[rel="icon"]')?.getAttribute('type')).toBe('image/png');
    expect(head.querySelector('link[rel="apple-touch-icon"]')?.getAttribute('href')).toBe('/logo.png');
  });

  it('loads Inter 300-800 with swap after early connections to the font service', () => {
    const preconnects = [...head.querySelectorAll('link[rel="preconnect"]')].map((l) => new URL(l.getAttribute('href')!).host);
    const font = head.querySelector('link[rel="stylesheet"]')!.getAttribute('href')!;
    expect(preconnects).toHaveLength(2);
    expect(preconnects).toContain(new URL(font).host);
    expect(font).toContain('family=Inter:wght@300;400;500;600;700;800');
    expect(font).toContain('display=swap');
  });

  it('has a body holding only the empty root element', () => {
    const elements = [...page.body.children].filter((e) => e.tagName !== 'SCRIPT');
    expect(elements.map((e) => e.outerHTML)).toEqual(['<div id="root"></div>']);
  });
});
