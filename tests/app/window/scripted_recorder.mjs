// A recording input stand-in that runs inside the page, beside the scripted program: it answers
// the record and settings commands from what the test sets in window.__recorder, and passes every
// other call on. What it was asked is kept in window.__recorder.log with the page clock's time.

// Runs in the page, so it must not reach anything outside itself.
function recorder(config) {
  const state = (window.__recorder = {
    log: [],
    held: {},
    ready: config.ready,
    status: null,
    settings: config.settings ?? null,
    devices: config.devices ?? [],
    files: config.files ?? { files: [{ path: '/music/A - T.wav', name: 'A - T.wav', size: 44 }], saved_release: null, guesses: [] },
  });
  /** Holds the next answers of a command until `release(name)`; they resolve in call order. */
  state.hold = (name) => { state.held[name] = state.held[name] ?? []; };
  state.release = (name, answer) => {
    const waiting = state.held[name]?.shift();
    if (waiting) waiting(answer);
  };
  const silentMeter = () => ({ peak_db: [-120, -120], clipped: [false, false] });

  function waveform(columns) {
    const n = Math.min(8192, Math.max(1, columns));
    const bytes = new ArrayBuffer(4 + 9 * n);
    const data = new DataView(bytes);
    data.setUint32(0, n, true);
    for (let i = 0; i < n; i++) {
      data.setFloat32(4 + 8 * i, -0.4, true);
      data.setFloat32(8 + 8 * i, 0.4, true);
      data.setUint8(4 + 8 * n + i, i >= n / 2 ? 4 : 0);
    }
    return bytes;
  }

  const answers = {
    record_ready: () => state.ready,
    record_close: () => null,
    record_start: () => null,
    record_status: () => state.status ?? {
      recording: false, secs: 0, bytes: 44, overrun_secs: 0, dropouts: 0, clipped_samples: 0,
      meter: silentMeter(), live: null, countdown: null, must_stop: null,
    },
    record_waveform: ({ columns }) => waveform(columns),
    // As the program does: kept, the record counts down no more.
    record_keep: () => {
      if (state.status) state.status = { ...state.status, countdown: null };
      return null;
    },
    record_hold: () => null,
    record_stop: () => state.files,
    record_discard: () => null,
    load_recordings: () => [],
    get_settings: () => state.settings,
    save_settings: ({ settings }) => ({ ...settings, discogs_token: '', clear_token: false }),
    input_devices: () => state.devices,
  };

  const earlier = window.fetch;
  window.fetch = async (url, init) => {
    const path = String(url);
    const name = path.startsWith('/ipc/') ? decodeURIComponent(path.slice(5)) : '';
    const answer = answers[name];
    if (!answer) return earlier(url, init);
    const args = JSON.parse(init?.body || '{}');
    const entry = { name, args, at: performance.now() };
    state.log.push(entry);
    let reply;
    if (state.held[name]) reply = await new Promise((resolve) => state.held[name].push(resolve));
    else reply = { value: answer(args) };
    entry.answeredAt = performance.now();
    const json = (value, status = 200) =>
      new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
    if ('error' in reply) return json(reply.error, 400);
    if (reply.value instanceof ArrayBuffer) {
      return new Response(reply.value, { headers: { 'Content-Type': 'application/octet-stream' } });
    }
    return json(reply.value ?? null);
  };
}

/** Puts the stand-in into the page; config: ready, settings, devices, files. */
export async function installRecorder(driver, config = {}) {
  await driver.executeScript(`(${recorder.toString()})(arguments[0])`, config);
}

/** What the page asked of the stand-in, by command name: [{args, at, answeredAt}]. */
export async function recorderCalls(driver, name) {
  return driver.executeScript(
    'return window.__recorder.log.filter((c) => c.name === arguments[0])', name);
}

export const READY = {
  device: 'Test Line (Fake CODEC)',
  format: { rate: 96000, bits: 24, channels: 2 },
  note: null,
  advice: null,
  dither: false,
  path: '/music/Artist - Album.wav',
  max_secs: 4293918719 / 576000,
  sides: [
    { name: 'A', tracks: 2, expected_secs: 300 },
    { name: 'B', tracks: 1, expected_secs: null },
  ],
};

/** A recording status with a live view of side A; `more` replaces fields. */
export function recordingStatus(more = {}) {
  const rate = 1000;
  return {
    recording: true, secs: 30, bytes: 17280044, overrun_secs: 0, dropouts: 0, clipped_samples: 0,
    meter: { peak_db: [-20, -20], clipped: [false, false] },
    live: {
      rate, current: 0, waiting: false, finished: false, flip_from: null,
      view_from: 0, view_to: 300 * rate, recorded_frames: 30 * rate,
      side: {
        name: 'A', file_index: 0, start: 2 * rate, end: null, start_flagged: false, expected_secs: 300,
        cuts: [{ frame: 20 * rate, predicted: false }],
        tracks: [
          { pos: 'A1', title: 'One', start_frame: 2 * rate, length_frames: 18 * rate, listed_secs: 18, found: true },
          { pos: 'A2', title: 'Two', start_frame: 20 * rate, length_frames: null, listed_secs: 282, found: false },
        ],
      },
      sides: [{ name: 'A', started: true, ended: false }, { name: 'B', started: false, ended: false }],
    },
    countdown: null,
    must_stop: null,
    ...more,
  };
}
