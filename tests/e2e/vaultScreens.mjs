// Screen-level steps shared by the items and acceptance journeys: what a
// user does on the wizard, the unlock screen, the dashboard and its dialogs,
// written once over the harness.
import path from 'node:path';
import { By, Key, launch } from './harness.mjs';

export const MASTER = 'correct horse battery 1';

export async function launchVault(options = {}) {
  return withScreens(await launch(options));
}

const xpathText = (text) => `normalize-space(.)=${JSON.stringify(text)}`;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Adds the screen steps to a harness app; restart() keeps them.
function withScreens(app) {
  const { driver } = app;
  const restart = app.restart.bind(app);

  // Inside an open dialog when there is one, else anywhere on the page.
  const scope = async () => {
    const dialogs = await driver.findElements(By.css('[role=dialog]'));
    return dialogs.at(-1) ?? driver;
  };

  // The title bar lies over the top of the scrolling page; a click it
  // intercepts brings the target to the middle of the window and tries
  // again. Toasts lie over everything, as for a user: a test that needs what
  // is under one closes it first.
  const press = async (element) => {
    for (let attempt = 0; ; attempt++) {
      try {
        await element.click();
        return;
      } catch (error) {
        // A control still growing into place, or restyled a moment ago, is
        // not yet interactable; a little later it is.
        const retried = ['ElementClickInterceptedError', 'ElementNotInteractableError'];
        if (!retried.includes(error.name) || attempt > 20) throw error;
        await driver.executeScript(`arguments[0].scrollIntoView({ block: 'center' })`, element);
        await sleep(300);
      }
    }
  };

  const closeToasts = async () => {
    for (const close of await driver.findElements(By.css('[aria-label="Close notification"]'))) {
      await close.click().catch(() => undefined);
    }
  };

  const button = async (name) => {
    const root = await scope();
    const matches = await root.findElements(
      By.xpath(
        `.//*[self::button or @role='tab' or self::label][${xpathText(name)} or @aria-label=${JSON.stringify(name)}]`,
      ),
    );
    if (!matches.length) throw new Error(`no button "${name}"`);
    return matches[0];
  };

  const screens = {
    async clickButton(name) {
      await driver.wait(async () => (await button(name).catch(() => null)) !== null, 10_000, `no button "${name}"`);
      await press(await button(name));
    },
    // A click while the panel still grows can miss its tab; it is tried
    // again until the tab reports itself selected.
    async selectTab(name) {
      for (let attempt = 0; attempt < 10; attempt++) {
        const tab = await button(name);
        if ((await tab.getAttribute('aria-selected')) === 'true') return;
        await press(tab);
        await sleep(300);
      }
      throw new Error(`tab "${name}" never became selected`);
    },
    async fill(placeholder, text) {
      const root = await scope();
      const field = await root.findElement(By.css(`[placeholder=${JSON.stringify(placeholder)}]`));
      await field.clear();
      // A typed "\n" is dropped; the Enter key makes the line break.
      await field.sendKeys(...text.split('\n').flatMap((line, i) => (i ? [Key.ENTER, line] : [line])));
      return field;
    },
    closeToasts,
    async toastTitles() {
      return driver.executeScript(
        `return [...document.querySelectorAll('[role=status] .font-semibold, [role=alert] .font-semibold')].map((e) => e.textContent)`,
      );
    },
    async waitForToast(title, timeout = 15_000) {
      await driver.wait(async () => (await screens.toastTitles()).includes(title), timeout, `no toast "${title}"`);
    },
    async createVaultInWizard(password = MASTER) {
      await screens.clickButton('Get Started');
      await app.type('input[placeholder="Enter your master password"]', password);
      await app.type('input[placeholder="Confirm your master password"]', password);
      await screens.clickButton('Continue');
      await screens.clickButton('Create Vault');
      // The shell keeps the page shown before a sign-out: dashboard or settings.
      await app.waitFor('input[placeholder="Search items..."], button[aria-label=Back]', { timeout: 20_000 });
    },
    // The wizard shows until the page learns that a vault exists, so the
    // unlock screen may replace a field just found; such a step is redone.
    async unlock(password = MASTER) {
      for (let attempt = 0; ; attempt++) {
        try {
          await app.type('input[aria-label="Master password"]', password);
          await press(await app.find('button[type=submit]'));
          return;
        } catch (error) {
          if (error.name !== 'StaleElementReferenceError' || attempt > 3) throw error;
          await sleep(300);
        }
      }
    },
    async waitForDashboard(timeout = 20_000) {
      await app.waitFor('input[placeholder="Search items..."]', { timeout });
    },
    async rowTitles() {
      return driver.executeScript(
        `return [...document.querySelectorAll('[data-testid=item-row] h3')].map((h) => h.textContent)`,
      );
    },
    async waitForRows(count, timeout = 15_000) {
      await driver.wait(
        async () => (await screens.rowTitles()).length === count,
        timeout,
        `list never held ${count} rows`,
      );
    },
    async cardValues() {
      return driver.executeScript(
        `return [...document.querySelectorAll('[data-testid=stat-card] .text-3xl')].map((e) => e.textContent)`,
      );
    },
    async openItem(title) {
      const row = await driver.findElement(By.xpath(`//*[@data-testid='item-row'][.//h3[${xpathText(title)}]]`));
      await press(row);
      await app.waitFor('[role=dialog]');
    },
    async dialogText() {
      return (await driver.findElement(By.css('[role=dialog]'))).getText();
    },
    async closeDialog() {
      await screens.clickButton('Close');
      await app.waitForGone('[role=dialog]');
    },
    // The panel grows into place; clicks during that land beside their target.
    async openAddDialog() {
      await screens.clickButton('Add Item');
      await app.waitFor('[role=dialog]');
      await sleep(400);
    },
    async addNote(title, content) {
      await screens.openAddDialog();
      await screens.fill('Enter note title', title);
      await screens.fill('Enter your note content...', content);
      await screens.clickButton('Create Note');
      await app.waitForGone('[role=dialog]');
    },
    // Generates the password when none is given; returns what was saved.
    async addPassword(title, username, password) {
      await screens.openAddDialog();
      await screens.selectTab('Password');
      await screens.fill('e.g., Gmail Account', title);
      await screens.fill('user@example.com', username);
      const field = await (await scope()).findElement(By.css('[placeholder="Enter password"]'));
      if (password) {
        await field.sendKeys(password);
      } else {
        await screens.clickButton('Generate password');
        await driver.wait(
          async () => (await field.getAttribute('value')).length === 16,
          10_000,
          'no generated password',
        );
      }
      const saved = await field.getAttribute('value');
      await screens.clickButton('Save Password');
      await app.waitForGone('[role=dialog]');
      return saved;
    },
    async addDocument(title, filePath) {
      await screens.openAddDialog();
      await screens.selectTab('Document');
      await screens.fill('Enter document title', title);
      // The input stays hidden behind its label for users; the driver can
      // only hand a path to an input it can see.
      const input = await driver.findElement(By.css('#file-upload'));
      await driver.executeScript(`arguments[0].style.display = 'block'`, input);
      await input.sendKeys(filePath);
      await driver.wait(
        async () =>
          (await app.eval(`return document.querySelector('label[for="file-upload"]').textContent`)) ===
          path.basename(filePath),
        10_000,
        'the chosen file never showed',
      );
      await screens.clickButton('Save Document');
      await app.waitForGone('[role=dialog]', { timeout: 20_000 });
    },
    async search(text) {
      const box = await app.find('input[placeholder="Search items..."]');
      await box.clear();
      if (text) await box.sendKeys(text);
    },
    async restart() {
      return withScreens(await restart());
    },
  };
  return Object.assign(app, screens);
}
