// Closing the window: it goes at once, the program's close work runs to its end, then the program
// exits.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  closeWindow, removeFolder, scratchFolder, shownWindow, startApp, startDisplay, waitFor, windowGeometry,
} from './harness.mjs';


test('the close button hides the window, lets the close work finish, then ends the program', async () => {
  const folder = scratchFolder('close');
  const screen = await startDisplay();
  const app = startApp(screen.display, { SONDREL_TEST_CLOSE_DIR: folder });
  try {
    const exited = new Promise((resolve) => app.child.once('exit', (code) => resolve(code)));
    const geometry = await shownWindow(screen.display);
    closeWindow(screen.display, geometry.id);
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
      removeFolder(folder);
    }
  }
});
