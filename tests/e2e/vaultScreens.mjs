// Screen-level steps shared by the items and acceptance journeys: what a
// user does on the wizard, the unlock screen, the dashboard and its dialogs,
// written once over the harness.
import path from 'node:path';
import { By, Key, findAll, launch } from './harness.mjs';

export const MASTER = 'correct horse battery 1';

export async function launchVault(options = {}) {
  return withScreens(await launch(options));
}

const xpathText = (text) => `normalize-space(.)=${JSON.stringify(text)}`;
// What a loaded build host may need to draw a screen or finish a command.
const LONG = 60_000;
const SLOW = 120_000;

// Adds the screen steps to a harness app; restart() keeps them.
function withScreens(app) {
  const { driver } = app;
  const restart = app.restart.bind(app);

  // Inside an open dialog when there is one, else anywhere on the page.
  const scope = async () => {
    const dialogs = await findAll(driver, By.css('[role=dialog]'));
    return dialogs.at(-1) ?? driver;
  };

  // A click waits until its target holds still with nothing over it (the
  // harness's clickElement). Toasts lie over everything, as for a user, and
  // go by themselves after a few seconds; a test that needs what is under
  // one at once closes it first.
  const press = (element) => app.clickElement(element, { timeout: LONG });

  // Each toast is closed by its own button, and gone (its exit included)
  // before the next step, so that none slides over a later click.
  const closeToasts = async () => {
    for (const close of await findAll(driver, By.css('[aria-label="Close notification"]'))) {
      await press(close).catch((error) => {
        // One that left by itself meanwhile, or is on its way out, needs no
        // closing; one that stays fails the wait below.
        if (!/left the page|StaleElement|NotInteractable/.test(`${error.name} ${error.message}`)) throw error;
      });
    }
    await app.waitForGone('[aria-label="Close notification"]', { timeout: LONG });
  };

  const button = async (name) => {
    const root = await scope();
    const matches = await findAll(
      root,
      By.xpath(
        `.//*[self::button or @role='tab' or self::label][${xpathText(name)} or @aria-label=${JSON.stringify(name)}]`,
      ),
    );
    if (!matches.length) throw new Error(`no button "${name}"`);
    return matches[0];
  };

  const screens = {
    // A button the page draws again meanwhile is found again by its name.
    async clickButton(name) {
      for (let attempt = 0; ; attempt++) {
        await driver.wait(async () => (await button(name).catch(() => null)) !== null, LONG, `no button "${name}"`);
        try {
          await press(await button(name));
          return;
        } catch (error) {
          const again = error.name === 'StaleElementReferenceError' || /left the page/.test(error.message);
          if (!again || attempt >= 5) throw error;
        }
      }
    },
    async selectTab(name) {
      const tab = await button(name);
      if ((await tab.getAttribute('aria-selected')) !== 'true') await press(tab);
      await driver.wait(
        async () => (await (await button(name)).getAttribute('aria-selected')) === 'true',
        LONG,
        `tab "${name}" never became selected`,
      );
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
    async waitForToast(title, timeout = LONG) {
      await driver.wait(async () => (await screens.toastTitles()).includes(title), timeout, `no toast "${title}"`);
    },
    async createVaultInWizard(password = MASTER) {
      await screens.clickButton('Get Started');
      await app.type('input[placeholder="Enter your master password"]', password);
      await app.type('input[placeholder="Confirm your master password"]', password);
      await screens.clickButton('Continue');
      await screens.clickButton('Create Vault');
      // The shell keeps the page shown before a sign-out: dashboard or settings.
      await app.waitFor('input[placeholder="Search items..."], button[aria-label=Back]', { timeout: SLOW });
    },
    // Makes a vault holding `items` through the bridge (each a command and
    // its arguments: ['create_note', { ... }]), loads the page again and
    // unlocks it, and waits for the dashboard with a row for every item.
    async openFilledVault(items, password = MASTER) {
      await app.invoke('initialize_vault', { masterPassword: password });
      for (const [command, args] of items) await app.invoke(command, args);
      await app.reload();
      await screens.unlock(password);
      await screens.waitForDashboard();
      await screens.waitForRows(items.length);
    },
    // The wizard shows until the page learns that a vault exists, so the
    // unlock screen may replace a field just found; such a step is redone.
    async unlock(password = MASTER) {
      for (let attempt = 0; ; attempt++) {
        try {
          await app.type('input[aria-label="Master password"]', password, { timeout: SLOW });
          await press(await app.find('button[type=submit]'));
          return;
        } catch (error) {
          const again = error.name === 'StaleElementReferenceError' || /left the page/.test(error.message);
          if (!again || attempt > 3) throw error;
        }
      }
    },
    async waitForDashboard(timeout = SLOW) {
      await app.waitFor('input[placeholder="Search items..."]', { timeout });
    },
    async rowTitles() {
      return driver.executeScript(
        `return [...document.querySelectorAll('[data-testid=item-row] h3')].map((h) => h.textContent)`,
      );
    },
    async waitForRows(count, timeout = LONG) {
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
    // Ends once the dialog has grown into place, so that the next click
    // lands where it aims.
    async openItem(title) {
      const row = await driver.findElement(By.xpath(`//*[@data-testid='item-row'][.//h3[${xpathText(title)}]]`));
      await press(row);
      // Fades in from nothing: the steady wait below tells how far it got.
      await app.waitFor('[role=dialog]', { timeout: LONG, visible: false });
      await app.waitForSteady('[role=dialog]', { timeout: SLOW });
    },
    async dialogText() {
      return (await driver.findElement(By.css('[role=dialog]'))).getText();
    },
    async closeDialog() {
      await screens.clickButton('Close');
      await app.waitForGone('[role=dialog]', { timeout: LONG });
    },
    async openAddDialog() {
      await screens.clickButton('Add Item');
      await app.waitFor('[role=dialog]', { timeout: LONG });
      await app.waitForSteady('[role=dialog]', { timeout: LONG });
    },
    async addNote(title, content) {
      await screens.openAddDialog();
      await screens.fill('Enter note title', title);
      await screens.fill('Enter your note content...', content);
      await screens.clickButton('Create Note');
      await app.waitForGone('[role=dialog]', { timeout: LONG });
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
        await driver.wait(async () => (await field.getAttribute('value')).length === 16, LONG, 'no generated password');
      }
      const saved = await field.getAttribute('value');
      await screens.clickButton('Save Password');
      await app.waitForGone('[role=dialog]', { timeout: LONG });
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
        LONG,
        'the chosen file never showed',
      );
      await screens.clickButton('Save Document');
      await app.waitForGone('[role=dialog]', { timeout: SLOW });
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
