// Answers that come minutes after their message, kept out of the suite for
// the time they take: a file chooser held open a minute, then five, each
// answered as at once, and a quick command after each.
//   scripts/e2e.sh build tests/e2e/late_answers.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { launch } from './harness.mjs';

let app;

before(async () => {
  app = await launch();
});

after(async () => {
  await app?.quit();
});

for (const seconds of [60, 300]) {
  test(
    `a file chooser answered after ${seconds} s gets its answer to the page`,
    { timeout: (seconds + 180) * 1000 },
    async () => {
      const file = path.join(app.dirs.home, `held-${seconds}.vault`);
      writeFileSync(file, '{}');
      const title = `Held ${seconds} s`;
      const opened = app.invoke('plugin:dialog|open', { options: { title } });
      await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
      await app.answerFileDialog(file, { title });
      assert.equal(await opened, file);
      assert.equal(await app.invoke('check_vault_exists'), false);
    },
  );
}
