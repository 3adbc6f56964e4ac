// Closing the window: it goes at once, the program's close work runs to its end, then the program
// exits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { shownWindow, startApp, startDisplay, waitFor, windowGeometry } from './harness.mjs';

const closeTool = process.env.SONDREL_X_CLOSE;

test('the close button hides the window, lets the close work finish, then ends the program', async () => {
  const base = process.env.SONDREL_TEST_TMP || tmpdir();
  mkdirSync(base, { recursive: true });
  const folder = mkdtempSync(join(base, 'close-'));
  const screen = await startDisplay();
  const app = startApp(screen.display, { SONDREL_TEST_CLOSE_DIR: folder });
  try {
    const exited = new Promise((resolve) => app.child.once('exit', (code) => resolve(code)));
    const geometry = await shownWindow(screen.display);
    execFileSync(closeTool, [geometry.id], { env: { ...process.env, DISPLAY: screen.display } });
    await waitFor(() => existsSync(join(folder, 'started')), 'the close work to start');

    const during = windowGeometry(screen.display);
    assert.ok(during === null || !during.mapped, 'the window is gone while the close work runs');
    assert.equal(app.child.exitCode, null, 'the program waits for its close work');

    writeFileSync(join(folder, 'release'), '');
    assert.equal(await exited, 0, app.output());
    assert.equal(readFileSync(join(folder, 'done'), 'utf8'), 'done\n');
  } finally {
    try {
      await app.stop();
    } finally {
      screen.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  }
});
