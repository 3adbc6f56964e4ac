// A page with the record and settings flows on a fake transport, a clock the test moves and a
// poll pause that never waits.
import { createApi } from "../../../src/app/ui/src/api.js";
import { installFilesFlows } from "../../../src/app/ui/src/files_flows.js";
import { Page } from "../../../src/app/ui/src/page.js";
import {
  initialPageState,
  type PageState,
} from "../../../src/app/ui/src/page_state.js";
import { installRecordFlows } from "../../../src/app/ui/src/record_flows.js";
import type {
  LiveViewDto,
  RecordReady,
  RecordStatus,
  Settings,
} from "../../../src/app/ui/src/records.js";
import { installReleaseFlows } from "../../../src/app/ui/src/release_flows.js";
import { installSettingsFlows } from "../../../src/app/ui/src/settings_flows.js";
import { Store } from "../../../src/app/ui/src/store.js";
import { FakeTransport } from "./fake_transport.js";

export function recordPage(patch: Partial<PageState> = {}) {
  const store = new Store<PageState>(
    { ...initialPageState(), ...patch },
    () => {},
  );
  const transport = new FakeTransport();
  const api = createApi(transport);
  const clock = { now: 1_000_000 };
  const page = new Page({
    store,
    api: () => api,
    storage: { getItem: () => null, setItem: () => {} },
    now: () => clock.now,
  });
  installFilesFlows(page);
  installReleaseFlows(page);
  installSettingsFlows(page);
  const flows = installRecordFlows(page, () => Promise.resolve());
  return { page, transport, flows, clock };
}

export const READY: RecordReady = {
  device: "USB Audio CODEC",
  format: { rate: 96000, bits: 24, channels: 2 },
  note: null,
  advice: null,
  dither: false,
  path: "/music/Artist - Title.wav",
  max_secs: 7454.72,
  sides: [
    { name: "A", tracks: 3, expected_secs: 1200 },
    { name: "B", tracks: 1, expected_secs: null },
  ],
};

export function live(more: Partial<LiveViewDto> = {}): LiveViewDto {
  return {
    rate: 1000,
    current: 0,
    waiting: false,
    finished: false,
    flip_from: null,
    view_from: 0,
    view_to: 60_000,
    recorded_frames: 30_000,
    side: {
      name: "A",
      file_index: 0,
      start: 1000,
      end: null,
      start_flagged: false,
      expected_secs: 60,
      cuts: [],
      tracks: [],
    },
    sides: [
      { name: "A", started: true, ended: false },
      { name: "B", started: false, ended: false },
    ],
    ...more,
  };
}

export function status(more: Partial<RecordStatus> = {}): RecordStatus {
  return {
    recording: true,
    secs: 30,
    bytes: 17_280_044,
    overrun_secs: 0,
    dropouts: 0,
    clipped_samples: 0,
    meter: { peak_db: [-20, -21], clipped: [false, false] },
    live: live(),
    countdown: null,
    must_stop: null,
    ...more,
  };
}

export function settings(more: Partial<Settings> = {}): Settings {
  return {
    discogs_token: "",
    token_set: false,
    token_hint: "",
    token_from_env: false,
    clear_token: false,
    output_dir: "",
    output_template: "",
    format: "",
    normalize: "",
    true_peak: "",
    to_24_bit: "",
    cache_ttl_hours: "",
    snap_window_secs: "",
    min_confidence: "",
    cut_lead_secs: "",
    input_device: "",
    record_rate: "",
    record_bits: "",
    record_dir: "",
    defaults: {
      output_dir: "next to the recording",
      output_template:
        "{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}",
      format: "flac",
      normalize: "off",
      true_peak: "off",
      to_24_bit: "off",
      cache_ttl_hours: "6",
      snap_window_secs: "10",
      min_confidence: "0.3",
      cut_lead_secs: "0",
      input_device: "the system default",
      record_rate: "96000",
      record_bits: "24",
      record_dir: "/home/u/Music",
      record_rates: [44100, 48000, 88200, 96000, 176400, 192000],
    },
    ...more,
  };
}
