// A page with the files and release flows on a fake transport, for the screens' tests.
import { createApi } from "../../../src/app/ui/src/api.js";
import { installFilesFlows } from "../../../src/app/ui/src/files_flows.js";
import { Page } from "../../../src/app/ui/src/page.js";
import {
  initialPageState,
  type PageState,
} from "../../../src/app/ui/src/page_state.js";
import type {
  FilesState,
  Progress,
  RecordingInfo,
} from "../../../src/app/ui/src/records.js";
import { installReleaseFlows } from "../../../src/app/ui/src/release_flows.js";
import { Store } from "../../../src/app/ui/src/store.js";
import { FakeTransport } from "./fake_transport.js";

export function screenPage(patch: Partial<PageState> = {}) {
  const store = new Store<PageState>(
    { ...initialPageState(), ...patch },
    () => {},
  );
  const transport = new FakeTransport();
  const api = createApi(transport);
  const page = new Page({
    store,
    api: () => api,
    storage: { getItem: () => null, setItem: () => {} },
    now: () => 1000,
  });
  installFilesFlows(page);
  installReleaseFlows(page);
  /** Sends a progress message on the latest call's channel. */
  const report = (message: Progress) => transport.channels.at(-1)!(message);
  return { page, transport, report };
}

/** Lets every pending flow run to its end. */
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A reply that only resolves when the test says so. */
export function held<T>() {
  let resolve!: (value: T) => void;
  let reject!: (text: string) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function filesState(
  names: string[],
  more: Partial<FilesState> = {},
): FilesState {
  return {
    files: names.map((name, i) => ({
      path: `/rec/${name}`,
      name,
      size: 1_000_000 * (i + 1),
    })),
    saved_release: null,
    guesses: [],
    ...more,
  };
}

/** "a.wav", a 16-bit / 44.1 kHz stereo WAV recording `secs` long. */
export function wavRecording(secs: number): RecordingInfo {
  return {
    name: "a.wav",
    container: "WAV",
    sample_rate: 44100,
    channels: 2,
    bits: 16,
    float: false,
    frames: Math.round(secs * 44100),
    secs,
  };
}

/** One of the page's event handlers, called as an element would. */
export function call(page: Page, name: string, ...args: unknown[]): void {
  (page.handlers[name] as unknown as (...a: unknown[]) => void)(...args);
}
