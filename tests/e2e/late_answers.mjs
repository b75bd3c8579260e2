// Answers that come minutes after their message, kept out of the suite for
// the time they take: a file chooser held open a minute, then five, each
// answered as at once, and a quick command after each.
//   scripts/e2e.sh build tests/e2e/late_answers.mjs
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { launch, settle } from './harness.mjs';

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
      // Longer than the driver lets a script run: the page keeps the answer,
      // and the test reads it once it has come.
      await app.eval(
        `window.__late = null;
       window.__VELLORAN_IPC__.invoke('plugin:dialog|open', { options: { title: arguments[0] } }).then(
         (value) => (window.__late = { value }), (error) => (window.__late = { error: error.message }));
       return null;`,
        title,
      );
      await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
      await app.answerFileDialog(file, { title });
      const answer = await settle(() => app.eval('return window.__late'), Boolean, 'no answer came', 60_000);
      assert.deepEqual(answer, { value: file });
      assert.equal(await app.invoke('check_vault_exists'), false);
    },
  );
}
