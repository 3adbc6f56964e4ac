// The shipped program in the real window: its page, its commands and closing it during a review,
// over fake audio devices and a fake Discogs server that knows release 4242.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { makeSides } from './sides.mjs';
import {
  closeWindow, fetchFromPage, invoke, invokeWithProgress, pageReady, programBinary, removeFolder, scratchFolder,
  startSession, waitFor, windowGeometry,
} from './harness.mjs';

let session;
let folder;
let sides;
before(async () => {
  folder = scratchFolder('program');
  sides = makeSides(folder);
  session = await startSession({ binary: programBinary, ready: pageReady });
});
after(async () => {
  await session?.stop();
  if (folder) removeFolder(folder);
});

test('the header shows the version and build that app_info answers', async () => {
  const text = await session.driver.executeScript(
    'return document.querySelector(\'[data-id="header"] .muted\').textContent');
  assert.match(text, /^0\.4\.0 \([0-9a-f]{7}\)$/);
  const info = await invoke(session.driver, 'app_info');
  assert.equal(info.value.version, text);
});

test('the page files are served byte-identical to the page build, the licence list among them', async () => {
  const built = process.env.SONDREL_TEST_PAGE_DIR;
  const names = readdirSync(built).filter((name) => statSync(join(built, name)).isFile());
  assert.ok(names.includes('THIRD-PARTY-LICENSES-JS.txt'));
  for (const name of names) {
    const answer = await fetchFromPage(session.driver, `/${name}`);
    assert.equal(answer.status, 200, name);
    assert.equal(Buffer.from(answer.base64, 'base64').compare(readFileSync(join(built, name))), 0, name);
  }
  assert.equal((await fetchFromPage(session.driver, '/missing.js')).status, 404);
});

test('a command the program does not know is answered by the window', async () => {
  assert.deepEqual(await invoke(session.driver, 'foo'), { ok: false, error: 'Command foo not found' });
});

test('two recordings load with their reading progress in order before the answer', async () => {
  const chosen = await invoke(session.driver, 'set_files', { paths: sides });
  assert.deepEqual(chosen.value.files.map((f) => f.name), ['side a.wav', 'side b.wav']);

  const events = await invokeWithProgress(session.driver, 'load_recordings', {});
  const last = events.pop();
  assert.ok(last.answer, JSON.stringify(last));
  assert.deepEqual(last.answer.map((r) => [r.name, r.container, r.channels]),
    [['side a.wav', 'WAV', 2], ['side b.wav', 'WAV', 2]]);
  assert.ok(events.every((e) => e.message && e.message.step === 'reading'), 'only progress before the answer');
  for (const file of [0, 1]) {
    const fractions = events.map((e) => e.message).filter((m) => m.file === file).map((m) => m.fraction);
    assert.ok(fractions.length > 1, `recording ${file} reports while it is read`);
    assert.deepEqual(fractions, [...fractions].sort((a, b) => a - b), `recording ${file} in order`);
    assert.equal(fractions.at(-1), 1);
  }
  assert.deepEqual(events[0].keys, ['step', 'file', 'of', 'name', 'fraction']);
});

test('the review waveform answers 4 + 9N raw bytes for N columns', async () => {
  const found = await invokeWithProgress(session.driver, 'find_release', { source: { kind: 'release', text: '4242' } });
  assert.equal(found.at(-1).answer?.release?.id, 4242, JSON.stringify(found.at(-1)));
  const analyzed = await invoke(session.driver, 'analyze', { fresh: true });
  assert.ok(analyzed.ok, analyzed.error);

  for (const [asked, columns] of [[0, 1], [1, 1], [640, 640], [8192, 8192], [9000, 8192]]) {
    const answer = await session.driver.executeAsyncScript(`
      const [columns, done] = arguments;
      window.__sondrel.invoke('review_waveform', { columns }).then(
        (bytes) => done({ raw: bytes instanceof ArrayBuffer, length: bytes.byteLength,
                          count: new DataView(bytes).getUint32(0, true) }),
        (error) => done({ error: String(error) }));`, asked);
    assert.deepEqual(answer, { raw: true, length: 4 + 9 * columns, count: columns }, `columns ${asked}`);
  }
});

test('closing the window keeps an edit made just before', async () => {
  let view = (await invoke(session.driver, 'review_state')).value;
  while (view.selected !== 'cut') {
    view = (await invoke(session.driver, 'review_apply', { action: { kind: 'next' } })).value;
  }
  const nudged = (await invoke(session.driver, 'review_apply', { action: { kind: 'nudge', ms: 250 } })).value;
  assert.notEqual(nudged.selected_frame, view.selected_frame);
  closeWindow(session.display);
  await waitFor(() => windowGeometry(session.display) === null, 'the window to go', { tries: 800 });

  const saved = `${sides[0]}.sondrel.json`;
  assert.ok(existsSync(saved), 'the saved cuts are written');
  const cuts = JSON.parse(readFileSync(saved, 'utf8')).sides.flatMap((side) => side.cuts);
  assert.ok(cuts.some((cut) => cut.edited && cut.frame === nudged.selected_frame), JSON.stringify(cuts));
});
