import assert from "node:assert/strict";
import { test } from "node:test";
import { createApi } from "../../../src/app/ui/src/api.js";
import { Page, type TextStorage } from "../../../src/app/ui/src/page.js";
import {
  initialPageState,
  type PageState,
} from "../../../src/app/ui/src/page_state.js";
import { statusOf, derivedStatus } from "../../../src/app/ui/src/status.js";
import { Store } from "../../../src/app/ui/src/store.js";
import { FakeTransport, fails } from "./fake_transport.js";
import { press } from "./key_press.js";
import type { RecordStatus } from "../../../src/app/ui/src/records.js";

class MemoryStorage implements TextStorage {
  readonly values = new Map<string, string>();
  writable = true;
  getItem(key: string) {
    return this.values.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    if (!this.writable) throw new Error("storage is full");
    this.values.set(key, value);
  }
}

const INFO = {
  version: "0.4.0 (abc1234)",
  config_file: "/c",
  cache_dir: "/k",
  notice: "n",
};

function makePage(patch: Partial<PageState> = {}) {
  const frames: Array<() => void> = [];
  const store = new Store<PageState>({ ...initialPageState(), ...patch }, (f) =>
    frames.push(f),
  );
  const transport = new FakeTransport();
  transport
    .answer("app_info", () => INFO)
    .answer("get_settings", () => ({ token_set: true }));
  const storage = new MemoryStorage();
  const api = createApi(transport);
  const page = new Page({ store, api: () => api, storage, now: () => 1000 });
  let renders = 0;
  store.listen(() => renders++);
  const nextFrame = () => frames.splice(0).forEach((f) => f());
  return { page, store, transport, storage, nextFrame, renders: () => renders };
}

// Lets every pending flow run to its end.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const ctrl = (key: string, code: string) => press(key, { code, ctrlKey: true });

test("Ctrl+= grows the text, stores it and says so, up to 200%", async () => {
  const { page, transport, storage } = makePage();
  page.onKey(ctrl("=", "Equal"));
  await settle();
  assert.equal(page.state.zoom, 1.1);
  assert.deepEqual(page.state.status, {
    text: "Text size 110% · Ctrl+0 resets",
    kind: "note",
  });
  assert.equal(storage.values.get("sondrel.zoom"), "1.1");
  for (let i = 0; i < 10; i++) page.onKey(ctrl("=", "Equal"));
  await settle();
  assert.equal(page.state.zoom, 2);
  assert.equal(page.state.status?.text, "Text size 200% · Ctrl+0 resets");
  assert.equal(storage.values.get("sondrel.zoom"), "2");
  const zooms = transport.calls.filter(
    (c) => c.command === "plugin:webview|set_webview_zoom",
  );
  assert.equal(zooms.length, 11, "the zoom is asked again at the end");
  page.onKey(ctrl("0", "Digit0"));
  await settle();
  assert.equal(storage.values.get("sondrel.zoom"), "1");
  assert.equal(page.state.status?.text, "Text size 100% · Ctrl+0 resets");
});

test("the text size still changes when storage refuses it", async () => {
  const { page, storage } = makePage();
  storage.writable = false;
  page.onKey(ctrl("-", "Minus"));
  await settle();
  assert.equal(page.state.zoom, 0.9);
  assert.equal(page.state.status?.text, "Text size 90% · Ctrl+0 resets");
});

test("a failed page zoom shows its error and is not stored", async () => {
  const { page, transport, storage } = makePage();
  transport.answer("plugin:webview|set_webview_zoom", fails("not allowed"));
  page.onKey(ctrl("=", "Equal"));
  await settle();
  assert.deepEqual(page.state.status, {
    text: "Couldn't change the text size: not allowed",
    kind: "error",
  });
  assert.equal(storage.values.has("sondrel.zoom"), false);
});

test("start-up applies the stored text size and fetches the program's info", async () => {
  const rows: Array<[string | null, number]> = [
    ["1.1", 1.1],
    ["1.5", 1],
    [null, 1],
    ["2", 2],
  ];
  for (const [stored, factor] of rows) {
    const { page, transport, storage } = makePage();
    if (stored !== null) storage.values.set("sondrel.zoom", stored);
    await page.start();
    assert.equal(page.state.zoom, factor, `stored ${stored}`);
    assert.deepEqual(transport.calls[0], {
      command: "plugin:webview|set_webview_zoom",
      args: { label: "main", value: factor },
    });
    assert.deepEqual(page.state.info, INFO);
    assert.equal(page.state.tokenSet, true);
    assert.equal(page.state.status, null);
    assert.deepEqual(
      [...transport.listeners.keys()],
      ["drag-enter", "drag-over", "drag-leave", "drag-drop"],
    );
  }
});

test("start-up failures show their text and leave drops alone", async () => {
  {
    const { page, transport } = makePage();
    transport.answer("app_info", fails("no state"));
    await page.start();
    assert.deepEqual(page.state.status, {
      text: "Sondrel couldn't start: no state",
      kind: "error",
    });
    assert.equal(page.state.info, null);
    assert.equal(transport.listeners.size, 0, "no drop watch");
  }
  {
    const { page, transport } = makePage();
    transport.answer("get_settings", fails("bad settings"));
    await page.start();
    assert.equal(page.state.tokenSet, null);
    assert.deepEqual(page.state.info, INFO);
    assert.equal(page.state.status, null);
  }
  {
    const { page, transport } = makePage();
    transport.listenFailure = "events refused";
    await page.start();
    assert.deepEqual(page.state.status, {
      text: "Sondrel couldn't start: events refused",
      kind: "error",
    });
  }
});

test("dragging over the window draws once each way and hands the drop on", async () => {
  const { page, transport, nextFrame, renders } = makePage();
  const dropped: string[][] = [];
  page.handlers.useFiles = (paths) => dropped.push(paths);
  await page.start();
  nextFrame();
  const before = renders();
  transport.emit("drag-enter");
  for (let i = 0; i < 50; i++) {
    transport.emit("drag-over");
    nextFrame();
  }
  assert.equal(page.state.dragOver, true);
  assert.equal(renders() - before, 1);
  transport.emit("drag-drop", { paths: ["/a.flac", "/b.wav"] });
  nextFrame();
  assert.equal(page.state.dragOver, false);
  assert.equal(renders() - before, 2);
  assert.deepEqual(dropped, [["/a.flac", "/b.wav"]]);
});

test("a link that can't be opened says why", async () => {
  const { page, transport } = makePage();
  transport.answer("plugin:opener|open_url", fails("not allowed by scope"));
  let prevented = false;
  page.handlers.openLink("https://a.b/c", {
    preventDefault: () => (prevented = true),
  });
  await settle();
  assert.equal(prevented, true);
  assert.deepEqual(page.state.status, {
    text: "Couldn't open https://a.b/c: not allowed by scope",
    kind: "error",
  });
});

test("Esc on loading cancels and says so", async () => {
  const { page, transport } = makePage({ screen: "loading" });
  page.onKey(press("Escape"));
  await settle();
  assert.deepEqual(transport.commands(), ["cancel"]);
  assert.deepEqual(page.state.status, { text: "Cancelling…", kind: "note" });
});

test("the guard refuses while a recording or a job runs", () => {
  const rows: Array<[string, Partial<PageState>, string | null]> = [
    [
      "recording",
      { record: { stage: "recording" } },
      "Stop the recording first (⏎).",
    ],
    [
      "discard question",
      { record: { stage: "confirm_discard" } },
      "Stop the recording first (⏎).",
    ],
    [
      "stopping",
      { screen: "loading", record: { stage: "stopping" } },
      "Stop the recording first (⏎).",
    ],
    [
      "loading",
      { screen: "loading" },
      "Wait for this to finish, or press Esc.",
    ],
    ["ready to record", { screen: "record", record: { stage: "ready" } }, null],
    ["files", {}, null],
  ];
  for (const [name, patch, text] of rows) {
    const { page } = makePage(patch);
    assert.equal(page.refuseWhileBusy(), text !== null, name);
    assert.deepEqual(
      page.state.status,
      text === null ? null : { text, kind: "error" },
      name,
    );
  }
});

test("back leaves Settings for the screen it was entered from", async () => {
  const { page } = makePage({
    screen: "release",
    release: { stage: "source" },
  });
  page.showScreen("settings");
  page.showScreen("settings");
  page.dispatch({ kind: "back" });
  await settle();
  assert.equal(page.state.screen, "release");

  const ready: string[] = [];
  const onRecord = makePage({ screen: "record", record: { stage: "ready" } });
  onRecord.page.actions.set("record_ready", () => void ready.push("again"));
  onRecord.page.showScreen("settings");
  onRecord.page.setStatus("Saved.");
  onRecord.page.back();
  await settle();
  assert.equal(onRecord.page.state.screen, "record");
  assert.equal(onRecord.page.state.status, null);
  assert.deepEqual(ready, ["again"]);
});

test("back steps the release screen to its source, then to the files", () => {
  const source = { kind: "search" as const, text: "A - B" };
  const { page } = makePage({
    screen: "release",
    release: {
      stage: "candidates",
      source,
      candidates: [],
      cursor: 2,
      found: null,
      forRecording: true,
    },
    attribution: "Data provided by Discogs.",
    status: { text: "x", kind: "note" },
  });
  page.back();
  assert.deepEqual(page.state.release, {
    stage: "source",
    source,
    candidates: null,
    cursor: 2,
    found: null,
    forRecording: true,
  });
  assert.equal(page.state.attribution, "");
  assert.equal(page.state.status, null);
  assert.equal(page.state.screen, "release");
  page.back();
  assert.equal(page.state.screen, "files");
});

test("back from write returns to an open review and does nothing elsewhere", () => {
  const withReview = makePage({ screen: "write", review: { playing: false } });
  withReview.page.back();
  assert.equal(withReview.page.state.screen, "review");
  const without = makePage({ screen: "write" });
  without.page.back();
  assert.equal(without.page.state.screen, "write");
  const files = makePage({
    screen: "files",
    status: { text: "kept", kind: "note" },
  });
  files.page.back();
  assert.deepEqual(files.page.state.status, { text: "kept", kind: "note" });
});

test("review kinds go to the review while it shows, other kinds to their flows", async () => {
  const { page } = makePage({ screen: "review" });
  const seen: string[] = [];
  page.applyReview = (c) => void seen.push(`review ${c.kind}`);
  page.actions.set("accept", (c) => void seen.push(`flow ${c.kind}`));
  page.dispatch({ kind: "next" });
  page.dispatch({ kind: "no_such_kind" });
  page.merge({ screen: "files" });
  page.dispatch({ kind: "accept" });
  page.dispatch({ kind: "next" });
  await settle();
  assert.deepEqual(seen, ["review next", "flow accept"]);
});

test("a status is set with its time and cleared by an empty text", () => {
  const { page } = makePage();
  page.setStatus("Hello.");
  assert.deepEqual(page.state.status, { text: "Hello.", kind: "note" });
  assert.equal(page.state.statusAt, 1000);
  page.setStatus("");
  assert.equal(page.state.status, null);
});

test("closing the review asks the program once a review is open", async () => {
  const none = makePage();
  await none.page.closeReview();
  assert.deepEqual(none.transport.commands(), []);
  const open = makePage({ review: { playing: false } });
  await open.page.closeReview();
  assert.deepEqual(open.transport.commands(), ["review_close"]);
  assert.equal(open.page.state.review, null);
});

test("the status line puts the record screen's questions before a stored status", () => {
  const stored = { text: "Couldn't open x: y", kind: "error" as const };
  const state = (patch: Partial<PageState>): PageState => ({
    ...initialPageState(),
    ...patch,
  });
  derivedStatus.record = (s) =>
    s.record?.status?.countdown != null
      ? { text: "Stopping in 3 s", kind: "confirm" }
      : { text: "Recording", kind: "recording" };
  try {
    const countdown = {
      stage: "recording" as const,
      status: { countdown: 3 } as RecordStatus,
    };
    const recording = {
      stage: "recording" as const,
      status: { countdown: null } as RecordStatus,
    };
    assert.equal(
      statusOf(state({ screen: "record", record: countdown, status: stored }))
        ?.kind,
      "confirm",
    );
    assert.deepEqual(
      statusOf(state({ screen: "record", record: recording, status: stored })),
      stored,
    );
    assert.equal(
      statusOf(state({ screen: "record", record: recording }))?.kind,
      "recording",
    );
    assert.equal(statusOf(state({ screen: "files" })), null);
  } finally {
    derivedStatus.record = null;
  }
});
