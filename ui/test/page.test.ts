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

  // The typeface comes bundled with the stylesheet (real-window test: offline.test.mjs).
  it('asks for nothing outside the app: no remote addresses, no early connections', () => {
    const remote = [...page.querySelectorAll('[href], [src]')]
      .map((e) => e.getAttribute('href') ?? e.getAttribute('src')!)
      .filter((address) => /^([a-z][a-z0-9+.-]*:)?\/\//i.test(address));
    expect(remote).toEqual([]);
    expect(head.querySelectorAll('link[rel~="preconnect"], link[rel~="dns-prefetch"], link[rel~="preload"]')).toHaveLength(0);
  });

  it('has a body holding only the empty root element', () => {
    const elements = [...page.body.children].filter((e) => e.tagName !== 'SCRIPT');
    expect(elements.map((e) => e.outerHTML)).toEqual(['<div id="root"></div>']);
  });
});
