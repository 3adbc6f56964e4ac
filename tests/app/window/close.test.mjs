// Closing the window: it goes at once, the program's close work runs to its end, then the program
// exits; a write running then is cancelled and leaves nothing behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  closeWindow, invoke, invokeWithProgress, pageReady, programBinary, removeFolder, running, scratchFolder,
  shownWindow, startApp, startDisplay, startSession, waitFor, windowGeometry,
} from './harness.mjs';
import { makeSides } from './sides.mjs';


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

test('closing the window during a write cancels it: its temporary files go and the program ends', async () => {
  const folder = scratchFolder('close-write');
  const out = join(folder, 'out');
  const sides = makeSides(folder);
  // The write stops as it starts its fourth track, the other three in their temporary files.
  const session = await startSession({
    binary: programBinary,
    ready: pageReady,
    env: { SONDREL_TEST_HOLD: '"step":"writing","track":4,', SONDREL_TEST_HOLD_DIR: folder },
  });
  try {
    const pid = session.programPid();
    assert.ok(pid, 'the program runs');
    assert.ok((await invoke(session.driver, 'set_files', { paths: sides })).ok);
    assert.ok((await invokeWithProgress(session.driver, 'load_recordings', {})).at(-1).answer);
    assert.ok((await invokeWithProgress(session.driver, 'find_release', { source: { kind: 'release', text: '4242' } })).at(-1).answer);
    assert.ok((await invoke(session.driver, 'analyze', { fresh: true })).ok);
    const accepted = await invoke(session.driver, 'review_apply', { action: { kind: 'accept' } });
    assert.equal(accepted.value?.outcome, 'write', JSON.stringify(accepted));
    await session.driver.executeScript(`window.__sondrel.invoke('write_tracks',
      { options: arguments[0], progress: '__CHANNEL__:999999' }).catch(() => {});`,
    { flac: true, normalize: false, true_peak: false, to_24_bit: false, out_dir: out, overwrite: false });
    await waitFor(() => existsSync(join(folder, 'held')), 'the write to be held');
    // The files below the output folder; none when the folder is gone.
    const written = () => (existsSync(out) ? readdirSync(out, { recursive: true, withFileTypes: true }) : [])
      .filter((entry) => entry.isFile()).map((entry) => entry.name);
    // Every track's temporary file is made, empty, before the first is written.
    const filled = () => (existsSync(out) ? readdirSync(out, { recursive: true, withFileTypes: true }) : [])
      .filter((entry) => entry.isFile() && entry.name.includes('.part.'))
      .filter((entry) => statSync(join(entry.parentPath ?? entry.path, entry.name)).size > 0);
    await waitFor(() => filled().length === 3, 'three temporary files written');

    closeWindow(session.display);
    await waitFor(() => !windowGeometry(session.display)?.mapped, 'the window to go');
    assert.ok(running(pid), 'the program waits for the write to end');
    writeFileSync(join(folder, 'release'), '');
    await waitFor(() => !running(pid), 'the program to end', { tries: 800 });
    assert.deepEqual(written(), []);
  } finally {
    await session.stop();
    removeFolder(folder);
  }
});
