// A program stand-in that runs inside the page: it answers the page's command calls from a
// scripted review, so the page's review and write screens can be driven in the real window
// without recordings. Everything it was asked is kept in window.__program.log.

// Runs in the page, so it must not reach anything outside itself.
function program(config) {
  const rate = 1000;
  const copy = (value) => JSON.parse(JSON.stringify(value));
  const row = (pos, start, length, selected) => ({
    pos, title: `Track ${pos}`, start_frame: start, length_frames: length, listed_secs: length / rate,
    confidence: 90, mark: '', extra: false, selected, at_end: false,
  });
  const side = (i) => ({
    name: i ? 'B' : 'A', file_name: i ? 'side-b.wav' : 'side-a.wav', file_index: i, rate,
    frames: 60000, start: 2000, end: 58000, start_flagged: false, mapping_flagged: false,
    track_count: 2, cuts: [{ frame: 30000, confidence: 0.9, flagged: false, edited: false }],
    tracks: [row(i ? 'B1' : 'A1', 2000, 28000, true), row(i ? 'B2' : 'A2', 30000, 28000, false)],
    expected_secs: 56, notes: [],
  });
  const view = {
    current: 0, sides: [side(0), side(1)], dirty: false, mode: 'normal', mapping: null, message: null,
    selected: 'start', selected_index: 0, selected_frame: 2000, view_from: 0, view_to: 60000, zoom: 0,
    can_zoom_in: true, true_peaks: false,
    attribution: 'Data provided by Discogs. https://www.discogs.com/release/1', outcome: 'continue',
    ...(config.view ?? {}),
  };
  if (config.side) Object.assign(view.sides[0], config.side);
  const state = (window.__program = { log: [], view, held: [], playheads: 0, config });
  state.release = () => {
    for (const resolve of state.held.splice(0)) resolve();
  };

  function apply(action) {
    switch (action.kind) {
      case 'nudge': view.selected_frame += Math.round((action.ms * rate) / 1000); break;
      case 'next': view.selected_frame = view.sides[view.current].cuts[0].frame; break;
      case 'scroll': {
        const shift = Math.round((view.view_to - view.view_from) * action.by);
        view.view_from += shift;
        view.view_to += shift;
        break;
      }
      case 'play': state.playheads = config.playheads ?? 20; break;
      case 'stop': state.playheads = 0; break;
      case 'quit':
        if (!view.dirty) return { ...copy(view), outcome: 'quit' };
        view.mode = 'confirm_quit';
        break;
      case 'yes': if (view.mode === 'confirm_quit') return { ...copy(view), mode: 'normal', outcome: 'quit' }; break;
      case 'accept': return { ...copy(view), outcome: 'write' };
      case 'quit_now': break;
      default: break;
    }
    if (action.kind !== 'quit' && action.kind !== 'yes' && view.mode === 'confirm_quit') view.mode = 'normal';
    return copy(view);
  }

  function waveform(columns) {
    if (config.waveformError) throw config.waveformError;
    const n = Math.min(8192, Math.max(1, columns));
    const bytes = new ArrayBuffer(4 + 9 * n);
    const data = new DataView(bytes);
    data.setUint32(0, n, true);
    const [low, high] = config.bar ?? [-0.5, 0.5];
    for (let i = 0; i < n; i++) {
      data.setFloat32(4 + 8 * i, low, true);
      data.setFloat32(8 + 8 * i, high, true);
    }
    return bytes;
  }

  const answers = {
    app_info: () => ({ version: '0.4.0 (scripted)', config_file: '/c', cache_dir: '/d', notice: '' }),
    'plugin:dialog|open': () => ['/rec/side-a.wav', '/rec/side-b.wav'],
    set_files: ({ paths }) => ({
      files: paths.map((path) => ({ path, name: path.split('/').pop(), size: 1000000 })),
      saved_release: 1,
      guesses: [],
    }),
    load_recordings: () => [],
    find_release: () => ({
      release: {
        id: 1, url: 'https://www.discogs.com/release/1', artist: 'Artist', title: 'Album', year: 1979,
        country: null, label: null, formats: [], line: 'Artist – Album', tracks: [], sides: [],
        has_cover: false, attribution: 'Data provided by Discogs.',
      },
      from: 'the release given', durations_note: null, candidates: null, auto: null,
      attribution: 'Data provided by Discogs.',
    }),
    analyze: () => ({ notes: [], warnings: config.warnings ?? [], missing_sides: 0, review: copy(view) }),
    review_apply: ({ action }) => apply(action),
    review_waveform: ({ columns }) => waveform(columns),
    review_playhead: () => (state.playheads-- > 0 ? [0, view.selected_frame + 100 * (20 - state.playheads)] : null),
    review_close: () => null,
    cancel: () => {
      state.cancelled = true;
      state.release();
      return null;
    },
    write_tracks: () => {
      if (state.cancelled) {
        state.cancelled = false;
        throw 'cancelled; nothing written';
      }
      return config.summary;
    },
    write_defaults: () => config.defaults ?? {
      out_dir: '/music', template: '{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}',
      tracks: 4, flac: true, normalize: false, true_peak: false, to_24_bit: false,
    },
  };

  const realFetch = window.fetch.bind(window);
  window.fetch = async (url, init) => {
    const path = String(url);
    if (!path.startsWith('/ipc/')) return realFetch(url, init);
    const name = decodeURIComponent(path.slice(5));
    const args = JSON.parse(init?.body || '{}');
    // The window's own calls (zoom, links, events) go to the shell unless the test scripts them.
    if (name.startsWith('plugin:') && !answers[name] && !(config.replies ?? {})[name]) {
      return realFetch(url, init);
    }
    state.log.push({ name, args });
    const json = (value, status = 200) =>
      new Response(JSON.stringify(value), { status, headers: { 'Content-Type': 'application/json' } });
    // Progress goes out on the call's channel before the answer, as the program sends it.
    const channel = /^__CHANNEL__:(\d+)$/.exec(String(args.progress ?? ''));
    for (const message of (config.progress ?? {})[name] ?? []) {
      if (channel) window.__sondrelIpc.message(Number(channel[1]), message);
    }
    if ((config.hold ?? []).includes(name)) await new Promise((resolve) => state.held.push(resolve));
    const scripted = (config.replies ?? {})[name];
    if (scripted) return 'error' in scripted ? json(scripted.error, 400) : json(scripted.value);
    const answer = answers[name];
    if (!answer) return json(`Command ${name} not found`, 400);
    try {
      const value = answer(args);
      if (value instanceof ArrayBuffer) {
        return new Response(value, { headers: { 'Content-Type': 'application/octet-stream' } });
      }
      return json(value);
    } catch (failure) {
      return json(String(failure), 400);
    }
  };
}

/**
 * Puts the stand-in into the page. config: view, side, bar, warnings, waveformError, playheads,
 * defaults; hold (names whose answers wait for window.__program.release()); replies ({name:
 * {value} or {error}}, answered as given); progress ({name: [messages]} sent before the answer).
 */
export async function installScriptedProgram(driver, config = {}) {
  await driver.executeScript(`(${program.toString()})(arguments[0])`, config);
}

/** What the page asked of the stand-in, by command name. */
export async function calls(driver, name) {
  return driver.executeScript(
    'return window.__program.log.filter((c) => c.name === arguments[0]).map((c) => c.args)', name);
}
