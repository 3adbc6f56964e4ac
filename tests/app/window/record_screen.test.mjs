// The record screen in the real window: the ready panel, the input's opening and closing, the
// countdown into the review, the discard question, the counters' alert, the meters and the live
// waveform's pacing. The program's replies are scripted inside the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { usePage } from './real_page.mjs';
import { installRecorder, READY, recorderCalls, recordingStatus } from './scripted_recorder.mjs';

const page = usePage();

async function fresh({ program = {}, recorder = {} } = {}) {
  await page.fresh(program);
  await installRecorder(page.driver, { ready: READY, ...recorder });
}

const statusText = 'return document.querySelector(".footer .status").textContent.trim()';

/** An element's lines as drawn. */
const lines = (id) => page.js(`return document.querySelector('[data-id="${id}"]').innerText.split('\\n').map((l) => l.trim()).filter(Boolean)`);

const shows = (id) => page.shows(id);

/** From the files screen to a release found for recording. */
async function toFound() {
  await page.press('r', { code: 'KeyR', ctrlKey: true });
  await page.waitFor('return !!document.querySelector("#text")', 'the release form');
  await page.press('Enter');
  await page.waitFor(shows('release-line'), 'the release');
}

async function toReady() {
  await toFound();
  await page.press('Enter');
  await page.waitFor(shows('ready'), 'the ready panel');
}

async function toRecording() {
  await toReady();
  await page.js('window.__recorder.status = arguments[0]', recordingStatus());
  await page.press('Enter');
  await page.waitFor(shows('recording-side'), 'the recording');
}

const setStatus = (status) => page.js('window.__recorder.status = arguments[0]', status);

test('the ready panel names the format, the room in one file and the sides', async () => {
  await fresh();
  await toReady();
  assert.equal(await page.text('format'), '24-bit / 96 kHz stereo WAV');
  assert.equal(await page.text('device'), 'Test Line (Fake CODEC)');
  assert.match(await page.text('screen'), /up to 2:04:14 in one WAV file/);
  assert.deepEqual(await lines('sides'), ['Side A: 2 tracks, 5:00', 'Side B: 1 track']);
  assert.match(await page.text('screen'), /Then press ⏎ and drop the needle on side A\./);
  assert.equal(await page.text('legend'), '⏎ start recording · Esc back · Ctrl+, settings');
  assert.match(await page.text('meters'), /^L ▯{16} -∞R ▯{16} -∞$/);

  const cd = {
    ...READY,
    format: { rate: 44100, bits: 16, channels: 2 },
    max_secs: 4293918719 / 176400,
    dither: true,
    sides: [{ name: '', tracks: 3, expected_secs: null }],
  };
  await page.press('Escape');
  await page.waitFor(shows('release-line'), 'the release again');
  await page.js('window.__recorder.ready = arguments[0]', cd);
  await page.press('Enter');
  await page.waitFor(shows('ready'), 'the ready panel again');
  assert.equal(await page.text('format'), '16-bit / 44.1 kHz stereo WAV · dithered to 16 bits');
  assert.match(await page.text('screen'), /up to 6:45:41 in one WAV file/);
  assert.deepEqual(await lines('sides'), ['Side –: 3 tracks']);
  assert.match(await page.text('screen'), /drop the needle on the record\./);
  assert.equal((await recorderCalls(page.driver, 'record_close')).length, 1);
});

test('Esc while the input opens leaves; the reply that comes later closes the input', async () => {
  await fresh();
  await toFound();
  await page.js('window.__recorder.hold("record_ready")');
  await page.press('Enter');
  await page.waitFor(`${statusText} === "" && document.querySelector("[data-id=screen]").textContent.includes("Opening the input device…")`, 'the opening');
  assert.equal(await page.text('legend'), 'Esc back');
  await page.press('Escape');
  await page.waitFor(shows('release-line'), 'the release screen');
  await page.js('window.__recorder.release("record_ready", { value: window.__recorder.ready })');
  await page.waitFor('return window.__recorder.log.filter((c) => c.name === "record_close").length === 2', 'the input closed');
  await sleep(300);
  assert.ok(await page.js(shows('release-line')), 'the page stays on the release screen');
});

test('of two readies only the latest counts', async () => {
  await fresh();
  await toFound();
  await page.js('window.__recorder.hold("record_ready")');
  await page.press('Enter');
  await page.press('Escape');
  await page.waitFor(shows('release-line'), 'the release screen');
  await page.press('Enter');
  await page.waitFor('return window.__recorder.log.filter((c) => c.name === "record_ready").length === 2', 'two readies');
  await page.js('window.__recorder.release("record_ready", { value: { ...window.__recorder.ready, device: "First" } })');
  await sleep(300);
  assert.ok(!(await page.js(shows('ready'))), 'the first reply is dropped');
  await page.js('window.__recorder.release("record_ready", { value: { ...window.__recorder.ready, device: "Second" } })');
  await page.waitFor(shows('ready'), 'the ready panel');
  assert.equal(await page.text('device'), 'Second');
  assert.equal((await recorderCalls(page.driver, 'record_close')).length, 1, 'only the leaving closes');
});

test('the countdown counts in the status line; at 0 the review opens with the stop and the warnings', async () => {
  await fresh({ program: { warnings: ['Side B is short.'] } });
  await toRecording();
  assert.equal(await page.text('legend'), '⏎ stop and review · Esc discard');
  await setStatus(recordingStatus({ countdown: 3, live: { ...recordingStatus().live, finished: true } }));
  await page.statusIs('Side A looks finished · stopping in 3 · Esc keeps recording');
  assert.deepEqual(await page.status(), ['Side A looks finished · stopping in 3 · Esc keeps recording', 'status confirm']);
  assert.equal(await page.text('legend'), '⏎ stop now · Esc keep recording');
  await setStatus(recordingStatus({ countdown: 0 }));
  await page.waitFor('return !!document.querySelector("[data-id=wave-canvas]") && !document.querySelector("[data-id=recording-side]") && !document.querySelector("[data-id=ready]")', 'the review');
  await page.statusIs('Stopped after the last side. Side B is short.');
  assert.deepEqual(await page.status(), ['Stopped after the last side. Side B is short.', 'status error']);
  assert.deepEqual((await recorderCalls(page.driver, 'record_stop')).length, 1);
});

test('Esc in the countdown keeps recording and no new countdown shows', async () => {
  await fresh();
  await toRecording();
  await setStatus(recordingStatus({ countdown: 4 }));
  await page.statusIs('Side A looks finished · stopping in 4 · Esc keeps recording');
  await page.press('Escape');
  await page.statusIs('Still recording; stop it with ⏎.');
  assert.equal((await recorderCalls(page.driver, 'record_keep')).length, 1);
  assert.equal(await page.text('legend'), '⏎ stop and review · Esc discard');
});

test('Esc asks to discard; Y keeps recording; y discards', async () => {
  await fresh();
  await toRecording();
  await page.press('Escape');
  await page.statusIs('Discard this recording? (y/n)');
  assert.deepEqual(await page.status(), ['Discard this recording? (y/n)', 'status confirm']);
  assert.equal(await page.text('legend'), 'y discard the recording · any other key keeps recording');
  await page.press('Y', { shiftKey: true });
  await page.statusIs('Recording side A · ⏎ stops · Esc discards');
  const holds = (await recorderCalls(page.driver, 'record_hold')).map((c) => c.args.held);
  assert.deepEqual(holds, [true, false]);
  await page.press('Escape');
  await page.statusIs('Discard this recording? (y/n)');
  await page.press('y');
  await page.statusIs('Recording discarded.');
  assert.ok(await page.js(shows('release-line')), 'back on the release screen');
  assert.equal((await recorderCalls(page.driver, 'record_discard')).length, 1);
});

test('a clipped sample shows the note in red for 5 s', async () => {
  await fresh();
  await toRecording();
  await page.statusIs('Recording side A · ⏎ stops · Esc discards');
  await setStatus(recordingStatus({ clipped_samples: 4 }));
  const note = 'Clipping: 4 samples at full scale · lower the input gain';
  await page.statusIs(note);
  const shownAt = Date.now();
  assert.deepEqual(await page.status(), [note, 'status error']);
  await sleep(4000);
  assert.equal((await page.status())[0], note, 'still shown after 4 s');
  await page.statusIs('Recording side A · ⏎ stops · Esc discards');
  assert.ok(Date.now() - shownAt < 7000, 'gone soon after 5 s');
});

test('meters light their cells by the scale and read out the level', async () => {
  await fresh();
  await toRecording();
  const meter = (i) => page.js(`
    const m = document.querySelector('[data-id="meter-${i}"]');
    const cells = [...m.querySelectorAll('.cell')];
    const colour = (c) => getComputedStyle(m.querySelector('.cell.' + c) ?? m).color;
    return {
      cells: cells.map((c) => ({ off: '.', on: 'g', hot: 'y', clip: 'r' })[c.classList[1]]).join(''),
      glyphs: cells.map((c) => c.textContent).join(''),
      db: m.querySelector('.db').textContent,
      text: m.textContent,
      clipped: m.classList.contains('clipped'),
    };`);
  const colours = () => page.js(`
    const v = (n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim();
    const probe = document.createElement('span');
    document.body.append(probe);
    const rgb = (c) => { probe.style.color = c; return getComputedStyle(probe).color; };
    const out = { off: rgb(v('--rule')), on: rgb(v('--green')), hot: rgb(v('--yellow')), clip: rgb(v('--red')) };
    probe.remove();
    return out;`);
  await setStatus(recordingStatus({ meter: { peak_db: [-6, -5], clipped: [false, false] } }));
  await page.waitFor('return document.querySelector("[data-id=meter-1] .db").textContent === " -5.0"', 'the levels');
  assert.deepEqual(await meter(0), { cells: 'gggggggggggggg..', glyphs: '▮'.repeat(14) + '▯▯', db: ' -6.0', text: `L ${'▮'.repeat(14)}▯▯  -6.0`, clipped: false });
  assert.equal((await meter(1)).cells, 'ggggggggggggggy.');
  await setStatus(recordingStatus({ meter: { peak_db: [-0.0005, -120], clipped: [true, false] } }));
  await page.waitFor('return document.querySelector("[data-id=meter-1] .db").textContent === "  -∞"', 'the new levels');
  assert.deepEqual(await meter(0), { cells: 'rrrrrrrrrrrrrrrr', glyphs: '▮'.repeat(16), db: ' -0.0', text: `L ${'▮'.repeat(16)}  -0.0 CLIP`, clipped: true });
  assert.deepEqual(await meter(1), { cells: '................', glyphs: '▯'.repeat(16), db: '  -∞', text: `R ${'▯'.repeat(16)}   -∞`, clipped: false });
  const expected = await colours();
  const drawn = await page.js(`
    const colour = (sel) => getComputedStyle(document.querySelector(sel)).color;
    return { clip: colour('[data-id=meter-0] .cell.clip'), off: colour('[data-id=meter-1] .cell.off') };`);
  assert.deepEqual(drawn, { clip: expected.clip, off: expected.off });
  await setStatus(recordingStatus({ meter: { peak_db: [-0.5, -30], clipped: [false, false] } }));
  await page.waitFor('return document.querySelector("[data-id=meter-0] .db").textContent === " -0.5"', 'the hot level');
  const hot = await page.js(`
    const cells = [...document.querySelectorAll('[data-id=meter-0] .cell')];
    return [getComputedStyle(cells[13]).color, getComputedStyle(cells[14]).color, getComputedStyle(cells[15]).color];`);
  assert.deepEqual(hot, [expected.on, expected.hot, expected.hot]);
});

test('the live waveform asks at most every 200 ms, 8192 columns for a box 10,000 pixels wide', async () => {
  await fresh();
  await page.style('[data-id="wave"] { width: 10000px; }');
  await toRecording();
  await page.waitFor('return window.__recorder.log.filter((c) => c.name === "record_waveform").length >= 6', 'six waveform requests', 10000);
  const asked = await recorderCalls(page.driver, 'record_waveform');
  assert.ok(asked.every((c) => c.args.columns === 8192), JSON.stringify(asked.map((c) => c.args)));
  for (let i = 1; i < asked.length; i++) {
    assert.ok(asked[i].at - asked[i - 1].answeredAt >= 200, `request ${i} came ${asked[i].at - asked[i - 1].answeredAt} ms after the last ended`);
  }
  const statuses = (await recorderCalls(page.driver, 'record_status')).length;
  assert.ok(statuses > asked.length, 'statuses come more often than waveforms');
  // The head line at 30 s of 300 s: column 819 of 8192, two pixels of the overlay.
  const head = await page.js(`
    const overlay = document.querySelector('[data-id="wave-overlay"]');
    const ctx = overlay.getContext('2d');
    const alpha = (x) => ctx.getImageData(x, 10, 1, 1).data[3];
    return [overlay.width, alpha(818), alpha(819), alpha(820), alpha(821)];`);
  assert.deepEqual(head, [8192, 0, 255, 255, 0]);
});
