import assert from "node:assert/strict";
import { test } from "node:test";
import { createApi } from "../../../src/app/ui/src/api.js";
import { FakeTransport } from "./fake_transport.js";

test("each method calls its command with its argument keys", async () => {
  const transport = new FakeTransport();
  const api = createApi(transport);
  const noProgress = () => {};
  await api.appInfo();
  await api.getSettings();
  await api.saveSettings({ output_dir: "x" } as never);
  await api.validateTemplate("{title}");
  await api.cancel();
  await api.setFiles(["/a.wav"]);
  await api.findRelease({ kind: "search", text: "A - B" }, noProgress);
  await api.pickCandidate(7, noProgress);
  await api.analyze(true);
  await api.reviewApply({ kind: "nudge", ms: -10 });
  await api.reviewWaveform(800);
  await api.writeTracks({ flac: true } as never, noProgress);
  await api.recordHold(true);
  await api.recordWaveform(300);
  await api.openUrl("https://a.b");
  await api.setZoom(1.25);
  assert.deepEqual(transport.calls, [
    { command: "app_info", args: {} },
    { command: "get_settings", args: {} },
    { command: "save_settings", args: { settings: { output_dir: "x" } } },
    { command: "validate_template", args: { text: "{title}" } },
    { command: "cancel", args: {} },
    { command: "set_files", args: { paths: ["/a.wav"] } },
    {
      command: "find_release",
      args: {
        source: { kind: "search", text: "A - B" },
        progress: "channel-1",
      },
    },
    { command: "pick_candidate", args: { id: 7, progress: "channel-2" } },
    { command: "analyze", args: { fresh: true } },
    { command: "review_apply", args: { action: { kind: "nudge", ms: -10 } } },
    { command: "review_waveform", args: { columns: 800 } },
    {
      command: "write_tracks",
      args: { options: { flac: true }, progress: "channel-3" },
    },
    { command: "record_hold", args: { held: true } },
    { command: "record_waveform", args: { columns: 300 } },
    { command: "plugin:opener|open_url", args: { url: "https://a.b" } },
    {
      command: "plugin:webview|set_webview_zoom",
      args: { label: "main", value: 1.25 },
    },
  ]);
});

test("progress messages reach the call's callback in order", async () => {
  const transport = new FakeTransport();
  const api = createApi(transport);
  const seen: unknown[] = [];
  transport.answer("load_recordings", () => {
    transport.channels[0]!({
      step: "reading",
      file: 0,
      of: 1,
      name: "a.wav",
      fraction: 0.5,
    });
    transport.channels[0]!({
      step: "reading",
      file: 0,
      of: 1,
      name: "a.wav",
      fraction: 1.0,
    });
    return [];
  });
  assert.deepEqual(await api.loadRecordings((m) => seen.push(m)), []);
  assert.deepEqual(transport.calls, [
    { command: "load_recordings", args: { progress: "channel-1" } },
  ]);
  assert.deepEqual(
    seen.map((m) => (m as { fraction: number }).fraction),
    [0.5, 1],
  );
});

test("the file dialog asks for recordings and answers null when closed", async () => {
  const transport = new FakeTransport();
  const api = createApi(transport);
  transport.answer("plugin:dialog|open", () => ["/r/a.wav", "/r/b.aiff"]);
  assert.deepEqual(await api.pickFiles(), ["/r/a.wav", "/r/b.aiff"]);
  assert.deepEqual(transport.calls[0]!.args, {
    options: {
      multiple: true,
      title: "Open recordings",
      filters: [
        { name: "Recordings", extensions: ["wav", "aif", "aiff", "aifc"] },
      ],
    },
  });
  transport.answer("plugin:dialog|open", () => null);
  assert.equal(await api.pickFiles(), null);
});

test("a failed command rejects with the program's text", async () => {
  const transport = new FakeTransport();
  transport.answer("analyze", () => {
    throw "read the recordings first";
  });
  await assert.rejects(
    createApi(transport).analyze(false),
    (e) => e === "read the recordings first",
  );
});

test("the drop watch maps the four events onto hover and drop", async () => {
  const transport = new FakeTransport();
  const seen: string[] = [];
  await createApi(transport).watchDrop(
    (paths) => seen.push(`drop ${paths.join(",")}`),
    (over) => seen.push(`hover ${over}`),
  );
  transport.emit("drag-enter");
  transport.emit("drag-over");
  transport.emit("drag-leave");
  transport.emit("drag-drop", { paths: ["/x.txt", "/y.wav"] });
  assert.deepEqual(seen, [
    "hover true",
    "hover true",
    "hover false",
    "hover false",
    "drop /x.txt,/y.wav",
  ]);
});
