// The surfaces the window draws as glass over other content, each brought
// on screen over something with text: the title bar over the scrolled
// dashboard and settings page, the open delay menu, a toast, a dialog's
// panel, and the cards over the gradient. Shared by the glass test and the
// screenshot walk of both painting modes.
//
//   const app = await openGlassWindow(theme, env)   a vault with enough items
//                                  to scroll, unlocked on the dashboard
//   for (const s of glassSurfaces) await s.show(app)   then s.css is on screen
//                                  (and s.hide(app), where there is one)
import { MASTER, launchVault } from './vaultScreens.mjs';

const LONG = 60_000;

export async function openGlassWindow(theme, env = {}) {
  const app = await launchVault({ env });
  try {
    await app.invoke('initialize_vault', { masterPassword: MASTER });
    for (let i = 1; i <= 14; i++) {
      await app.invoke('create_note', { title: `Note number ${i}`, content: 'Text', isMarkdown: false });
    }
    await app.eval(
      `localStorage.setItem('vault-theme', JSON.stringify({ state: { isDark: ${theme === 'dark'} }, version: 0 }));`,
    );
    await app.reload();
    await app.unlock();
    await app.waitForDashboard();
    await app.waitForRows(14);
    await app.closeToasts();
    return app;
  } catch (error) {
    await app.quit();
    throw error;
  }
}

// Scrolls the page so that the text `text` lies under the middle of the
// title bar, and waits until it has been drawn there.
async function scrollUnderTitleBar(app, text) {
  const placed = await app.eval(
    `const text = arguments[0];
     const scroller = document.querySelector('.under-dialogs.overflow-auto');
     const element = [...document.querySelectorAll('body *')]
       .filter((e) => e.textContent.trim() === text && !e.closest('[data-drag-region]'))
       .at(-1);
     if (!scroller || !element) return false;
     const bar = document.querySelector('[data-drag-region]').getBoundingClientRect();
     const box = element.getBoundingClientRect();
     scroller.scrollTo({ top: scroller.scrollTop + box.top + box.height / 2 - (bar.top + bar.height / 2), behavior: 'instant' });
     const after = element.getBoundingClientRect();
     return after.top >= bar.top && after.bottom <= bar.bottom;`,
    text,
  );
  if (!placed) throw new Error(`"${text}" could not be scrolled under the title bar`);
  await app.framesDrawn(3);
}

const toTop = (app) =>
  app.eval(`document.querySelector('.under-dialogs.overflow-auto')?.scrollTo({ top: 0, behavior: 'instant' })`);

export const TITLE_BAR = '[data-drag-region]';

export const glassSurfaces = [
  {
    name: 'dashboard-cards',
    what: 'the cards over the gradient',
    css: '[data-testid=stat-card]',
    async show(app) {
      await toTop(app);
      await app.waitForSteady('[data-testid=stat-card]', { timeout: LONG });
    },
  },
  {
    name: 'dashboard-under-title-bar',
    what: 'the title bar over the scrolled dashboard',
    css: TITLE_BAR,
    show: (app) => scrollUnderTitleBar(app, 'Last Accessed'),
  },
  {
    name: 'add-item-dialog',
    what: 'the creation dialog over the dashboard',
    css: '[role=dialog]',
    async show(app) {
      await toTop(app);
      await app.openAddDialog();
    },
    hide: (app) => app.closeDialog(),
  },
  {
    name: 'settings-under-title-bar',
    what: 'the title bar over the scrolled settings page',
    css: TITLE_BAR,
    async show(app) {
      await app.clickButton('Settings');
      await app.waitForSteady('[role=tablist]', { timeout: LONG });
      await scrollUnderTitleBar(app, 'Settings');
    },
  },
  {
    name: 'settings-delay-menu',
    what: 'the open delay menu over the General tab',
    css: '[role=listbox]',
    async show(app) {
      await toTop(app);
      await app.click('button[aria-haspopup=listbox]');
      await app.waitForSteady('[role=listbox]', { timeout: LONG });
    },
    async hide(app) {
      await app.click('button[aria-haspopup=listbox]');
      await app.waitForGone('[role=listbox]', { timeout: LONG });
    },
  },
  {
    name: 'toast-over-title-bar',
    what: 'a toast over the title bar and the page',
    css: '[role=alert]',
    async show(app) {
      await app.selectTab('Backup');
      // Without a backup password the export only says so.
      await app.clickButton('Export Vault Backup');
      await app.waitFor('[role=alert]', { timeout: LONG });
      await app.waitForSteady('[role=alert]', { timeout: LONG });
    },
    hide: (app) => app.closeToasts(),
  },
];
