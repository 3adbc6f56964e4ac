// The shipped program's page over the test program's fakes at its start: a failed start leaves
// drops alone, and a drag draws the page once each way. GTK takes one synthetic drag per window,
// so each drag has a window of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { dragOnto } from './harness.mjs';
import { withTestProgram } from './real_page.mjs';

const versionShown = 'return !!document.querySelector(\'[data-id="header"] .muted\')?.textContent';

test('with app_info failing the page says it could not start, and a drop does nothing', async () => {
  await withTestProgram({ SONDREL_TEST_APP_INFO_ERROR: 'no settings folder' }, async (page, { uris }) => {
    await page.statusIs("Sondrel couldn't start: no settings folder");
    assert.deepEqual(await page.status(), ["Sondrel couldn't start: no settings folder", 'status error']);
    assert.equal(await page.text('header'), 'Sondrel');
    dragOnto(page.display, 'drop', uris);
    await sleep(500);
    assert.ok(await page.js(page.shows('drop')), 'the files screen still waits for files');
    assert.deepEqual(await page.status(), ["Sondrel couldn't start: no settings folder", 'status error']);
  });
});

test('a drag draws the page once when it comes and once when it goes, however often it moves', async () => {
  await withTestProgram({}, async (page, { uris }) => {
    await page.waitFor(versionShown, 'the version');
    await sleep(300);
    await page.js(`
      window.__overs = 0;
      const hooks = window.__sondrelIpc;
      const event = hooks.event;
      hooks.event = function (name, payload) {
        if (name === 'drag-over') window.__overs += 1;
        return event.call(this, name, payload);
      };`);
    await page.wakeFrames();
    await page.watchDrawings();
    dragOnto(page.display, 'leave', uris, { moves: 12 });
    await sleep(300);
    assert.ok(await page.js('return window.__overs') >= 10, 'the moves reach the page');
    assert.equal(await page.drawingsSeen(), 2);
    assert.equal(await page.js('return document.querySelector("[data-id=drop]").className'), 'drop');
  });
});
