import assert from "node:assert/strict";
import { test } from "node:test";
import { releaseForFiles } from "../../../src/app/ui/src/files_flows.js";
import type { RecordingInfo } from "../../../src/app/ui/src/records.js";
import { fails } from "./fake_transport.js";
import { press } from "./key_press.js";
import {
  filesState,
  held,
  screenPage,
  settle,
  wavRecording,
} from "./screen_page.js";

const ctrlO = press("o", { code: "KeyO", ctrlKey: true });

const RECORDING = wavRecording(10);

test("Ctrl+O hands the chosen paths to set_files and shows them", async () => {
  const chosen = filesState(["<b>x</b>.wav"]);
  const { page, transport } = screenPage({
    screen: "release",
    release: { stage: "source" },
    recordings: [RECORDING],
    attribution: "Data provided by Discogs.",
    status: { text: "old", kind: "error" },
  });
  transport
    .answer("plugin:dialog|open", () => ["/rec/<b>x</b>.wav", "/rec/b.txt"])
    .answer("set_files", () => chosen);
  page.onKey(ctrlO);
  await settle();
  assert.deepEqual(transport.calls[0], {
    command: "plugin:dialog|open",
    args: {
      options: {
        multiple: true,
        title: "Open recordings",
        filters: [
          { name: "Recordings", extensions: ["wav", "aif", "aiff", "aifc"] },
        ],
      },
    },
  });
  assert.deepEqual(transport.calls[1], {
    command: "set_files",
    args: { paths: ["/rec/<b>x</b>.wav", "/rec/b.txt"] },
  });
  const s = page.state;
  assert.equal(s.files, chosen);
  assert.deepEqual(
    [s.screen, s.recordings, s.release, s.record, s.status, s.attribution],
    ["files", null, null, null, null, ""],
  );
});

test("closing the dialog without choosing changes nothing", async () => {
  const { page, transport } = screenPage();
  page.dispatch({ kind: "clear_files" });
  transport.answer("plugin:dialog|open", () => null);
  page.onKey(ctrlO);
  await settle();
  assert.deepEqual(transport.commands(), ["plugin:dialog|open"]);
  assert.equal(page.state.files, null);
  assert.equal(page.state.status, null);
});

test("a failing dialog or set_files leaves the state and shows the text", async () => {
  const dialog = screenPage();
  dialog.transport.answer("plugin:dialog|open", fails("no portal"));
  dialog.page.onKey(ctrlO);
  await settle();
  assert.deepEqual(dialog.page.state.status, {
    text: "no portal",
    kind: "error",
  });

  const files = filesState(["a.wav"]);
  const { page, transport } = screenPage({
    screen: "review",
    files,
    review: { playing: false },
  });
  transport.answer("set_files", fails("stop the recording first"));
  page.handlers.useFiles!(["/x.wav"]);
  await settle();
  assert.deepEqual(transport.commands(), ["review_close", "set_files"]);
  assert.equal(page.state.review, null, "the closed review stays closed");
  assert.equal(page.state.files, files);
  assert.equal(page.state.screen, "files", "no review screen left waiting");
  assert.deepEqual(page.state.status, {
    text: "stop the recording first",
    kind: "error",
  });

  const held = screenPage({
    screen: "review",
    files,
    release: { stage: "found" },
    review: { playing: false },
  });
  held.transport.answer("set_files", fails("stop the recording first"));
  held.page.handlers.useFiles!(["/x.wav"]);
  await settle();
  assert.equal(held.page.state.screen, "release");
  assert.equal(held.page.state.status?.text, "stop the recording first");
});

test("a drop on the review closes it first and shows the new files", async () => {
  const { page, transport } = screenPage({
    screen: "review",
    review: { playing: false },
  });
  transport.answer("set_files", () => filesState(["a.wav"]));
  page.handlers.useFiles!(["/a.wav"]);
  await settle();
  assert.deepEqual(transport.commands(), ["review_close", "set_files"]);
  assert.equal(page.state.screen, "files");
  assert.equal(page.state.review, null);
});

test("opening or dropping is refused while a recording or any long command runs", async () => {
  const rows: Array<[string, object, string]> = [
    [
      "drop while recording",
      { screen: "record", record: { stage: "recording" } },
      "Stop the recording first (⏎).",
    ],
    [
      "drop while loading",
      { screen: "loading", progress: { what: "x" } },
      "Wait for this to finish, or press Esc.",
    ],
  ];
  for (const [name, patch, text] of rows) {
    for (const how of ["drop", "open"]) {
      const { page, transport } = screenPage(patch);
      if (how === "drop") page.handlers.useFiles!(["/a.wav"]);
      else page.onKey(ctrlO);
      await settle();
      assert.deepEqual(transport.commands(), [], `${name} (${how})`);
      assert.deepEqual(page.state.status, { text, kind: "error" }, name);
    }
  }
});

test("files are refused in Settings opened during a read, and welcome after it", async () => {
  const { page, transport, report } = screenPage({
    files: filesState(["a.wav"]),
  });
  const reply = held<RecordingInfo[]>();
  transport
    .answer("load_recordings", () => reply.promise)
    .answer("set_files", () => filesState(["b.wav"]));
  page.onKey(press("Enter"));
  await settle();
  page.merge({ screen: "settings" });
  page.handlers.useFiles!(["/b.wav"]);
  await settle();
  assert.deepEqual(transport.commands(), ["load_recordings"]);
  // Esc on Settings goes back to the read, where the next Esc cancels it.
  assert.deepEqual(page.state.status, {
    text: "Wait for this to finish, or press Esc twice to cancel it.",
    kind: "error",
  });
  reply.resolve([RECORDING]);
  await settle();
  // A message that comes after the reply changes nothing in view and blocks nothing.
  report({ step: "reading", file: 0, of: 1, name: "a.wav", fraction: 1 });
  page.merge({ screen: "files" });
  page.handlers.useFiles!(["/b.wav"]);
  await settle();
  assert.deepEqual(transport.commands(), ["load_recordings", "set_files"]);
  assert.equal(page.state.files?.files[0]?.name, "b.wav");
});

test("continue with no files asks for some; Delete only clears the status", async () => {
  for (const files of [null, filesState([])]) {
    const { page, transport } = screenPage({ files });
    page.onKey(press("Enter"));
    await settle();
    assert.deepEqual(page.state.status, {
      text: "Open some recordings first (Ctrl+O).",
      kind: "error",
    });
    assert.deepEqual(transport.commands(), []);
    page.onKey(press("Delete"));
    await settle();
    assert.equal(page.state.status, null);
    assert.equal(page.state.screen, "files");
  }
});

test("clear forgets the files, readings and release but calls nothing", async () => {
  const { page, transport } = screenPage({
    files: filesState(["a.wav"]),
    recordings: [RECORDING],
    release: { stage: "source" },
  });
  page.onKey(press("Backspace"));
  await settle();
  assert.deepEqual(
    [page.state.files, page.state.recordings, page.state.release],
    [null, null, null],
  );
  assert.deepEqual(transport.commands(), []);
});

test("continue reads the recordings with progress, then presets the release", async () => {
  const files = filesState(["a.wav"], { saved_release: 456 });
  const { page, transport, report } = screenPage({ files });
  const reply = held<RecordingInfo[]>();
  transport.answer("load_recordings", () => reply.promise);
  page.onKey(press("Enter"));
  await settle();
  assert.equal(page.state.screen, "loading");
  assert.deepEqual(page.state.progress, {
    what: "Reading the recordings",
    steps: {},
    text: "",
  });
  assert.deepEqual(transport.calls[0]!.args, { progress: "channel-1" });
  page.onKey(press("Enter"));
  await settle();
  assert.equal(transport.calls.length, 1, "Enter does nothing while loading");
  report({ step: "reading", file: 0, of: 1, name: "a.wav", fraction: 0.5 });
  assert.deepEqual(page.state.progress?.steps, {
    0: { name: "a.wav", fraction: 0.5 },
  });
  reply.resolve([RECORDING]);
  await settle();
  assert.equal(page.state.screen, "release");
  assert.equal(page.state.progress, null);
  assert.deepEqual(page.state.recordings, [RECORDING]);
  assert.deepEqual(page.state.release, {
    stage: "source",
    source: { kind: "release", text: "456" },
    candidates: null,
    cursor: 0,
    found: null,
    auto: null,
  });
});

test("the release source comes from saved cuts, else the first guess", () => {
  const guesses = [
    { text: "a b", from: "file names" as const },
    { text: "c", from: "folder name" as const },
  ];
  const rows: Array<[string, ReturnType<typeof filesState>, object]> = [
    [
      "saved cuts",
      filesState(["a"], { saved_release: 456, guesses }),
      { kind: "release", text: "456" },
    ],
    [
      "guesses",
      filesState(["a"], { guesses }),
      { kind: "search", text: "a b" },
    ],
    ["neither", filesState(["a"]), { kind: "search", text: "" }],
  ];
  for (const [name, files, source] of rows) {
    assert.deepEqual(releaseForFiles(files).source, source, name);
  }
});

test("Esc while reading cancels and returns to the files with the list kept", async () => {
  const files = filesState(["a.wav", "b.wav"]);
  const { page, transport } = screenPage({ files });
  const reply = held<RecordingInfo[]>();
  transport
    .answer("load_recordings", () => reply.promise)
    .answer("cancel", () => null);
  page.onKey(press("Enter"));
  await settle();
  page.onKey(press("Escape"));
  await settle();
  assert.deepEqual(transport.commands(), ["load_recordings", "cancel"]);
  assert.deepEqual(page.state.status, { text: "Cancelling…", kind: "note" });
  reply.reject("cancelled");
  await settle();
  assert.equal(page.state.screen, "files");
  assert.equal(page.state.progress, null);
  assert.equal(page.state.files, files);
  assert.deepEqual(page.state.status, { text: "cancelled", kind: "error" });
});
