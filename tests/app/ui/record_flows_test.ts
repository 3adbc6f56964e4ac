import assert from "node:assert/strict";
import { test } from "node:test";
import type { PageState } from "../../../src/app/ui/src/page_state.js";
import type {
  FilesState,
  ReleaseDto,
} from "../../../src/app/ui/src/records.js";
import { fails } from "./fake_transport.js";
import { press } from "./key_press.js";
import { READY, recordPage, status } from "./record_page.js";
import { held, settle } from "./screen_page.js";

const RECORDED: FilesState = {
  files: [{ path: "/music/A - T.wav", name: "A - T.wav", size: 44 }],
  saved_release: null,
  guesses: [],
};

const FOUND = { line: "Artist – Title (1977)" } as ReleaseDto;

/** On the release screen with a release found for recording. */
function fromRelease(patch: Partial<PageState> = {}) {
  return recordPage({
    screen: "release",
    release: { stage: "found", found: FOUND, forRecording: true },
    ...patch,
  });
}

/** A page in stage "recording", the recording under way. */
async function recording(patch: Partial<PageState> = {}) {
  const made = fromRelease(patch);
  made.transport.answer("record_ready", () => READY);
  made.page.onKey(press("Enter"));
  await settle();
  made.page.onKey(press("Enter"));
  await settle();
  assert.equal(made.page.state.record?.stage, "recording");
  return made;
}

test("Enter on a release found for recording opens the input, then shows it ready", async () => {
  const { page, transport } = fromRelease({
    status: { text: "Using it.", kind: "note" },
  });
  const reply = held<typeof READY>();
  transport.answer("record_ready", () => reply.promise);
  page.onKey(press("Enter"));
  await settle();
  assert.deepEqual(
    [page.state.screen, page.state.record?.stage, page.state.status],
    ["record", "opening", null],
  );
  reply.resolve(READY);
  await settle();
  assert.equal(page.state.record?.stage, "ready");
  assert.equal(page.state.record?.ready, READY);
});

test("Esc while the input opens leaves, and the late reply closes the input", async () => {
  const { page, transport } = fromRelease();
  const reply = held<typeof READY>();
  transport.answer("record_ready", () => reply.promise);
  page.onKey(press("Enter"));
  await settle();
  page.onKey(press("Escape"));
  await settle();
  assert.deepEqual([page.state.screen, page.state.record], ["release", null]);
  reply.resolve(READY);
  await settle();
  assert.deepEqual(transport.commands(), [
    "record_ready",
    "record_close",
    "record_close",
  ]);
  assert.deepEqual([page.state.screen, page.state.record], ["release", null]);
});

test("of two readies only the latest reply counts, success or failure", async () => {
  const { page, transport, flows } = fromRelease();
  const first = held<typeof READY>();
  const second = held<typeof READY>();
  const replies = [first, second];
  transport.answer("record_ready", () => replies.shift()!.promise);
  void flows.getReady();
  void flows.getReady();
  first.reject("superseded by a later open");
  await settle();
  assert.equal(page.state.record?.stage, "opening");
  second.resolve(READY);
  await settle();
  assert.deepEqual(
    [page.state.record?.stage, page.state.record?.ready],
    ["ready", READY],
  );

  const late = held<typeof READY>();
  transport.answer("record_ready", () => late.promise);
  void flows.getReady();
  transport.answer("record_ready", fails("no input device"));
  await flows.getReady();
  late.resolve(READY);
  await settle();
  assert.deepEqual(
    [
      page.state.record?.stage,
      page.state.record?.error,
      page.state.record?.ready,
    ],
    ["failed", "no input device", null],
  );
});

test("a failed start shows its text, and Enter there opens the input again", async () => {
  const { page, transport } = fromRelease();
  transport
    .answer("record_ready", () => READY)
    .answer("record_start", fails("can't create /music/x.wav: denied"));
  page.onKey(press("Enter"));
  await settle();
  page.onKey(press("Enter"));
  await settle();
  assert.deepEqual(
    [
      page.state.record?.stage,
      page.state.record?.error,
      page.state.record?.ready,
    ],
    ["failed", "can't create /music/x.wav: denied", READY],
  );
  page.onKey(press("Enter"));
  await settle();
  assert.equal(page.state.record?.stage, "ready");
  assert.deepEqual(transport.commands(), [
    "record_ready",
    "record_start",
    "record_ready",
  ]);
});

test("a status whose counters grew shows the alert for 5 s; old statuses clear while recording", async () => {
  const { page, flows, clock } = await recording();
  page.setStatus("Text size 110% · Ctrl+0 resets");
  await flows.tick(status({ clipped_samples: 3 }));
  assert.equal(page.state.record?.alertUntil, clock.now + 5000);
  assert.ok(page.state.status, "a fresh status stays");
  clock.now += 4001;
  await flows.tick(status({ clipped_samples: 3 }));
  assert.equal(page.state.status, null, "a status older than 4 s is cleared");
  assert.equal(
    page.state.record?.alertUntil,
    clock.now - 4001 + 5000,
    "no growth, no new alert",
  );
  await flows.tick(status({ clipped_samples: 3, dropouts: 1 }));
  assert.equal(page.state.record?.alertUntil, clock.now + 5000);
  assert.deepEqual(
    [
      page.state.record?.clips,
      page.state.record?.dropouts,
      page.state.record?.overruns,
    ],
    [3, 1, 0],
  );
});

test("outside the recording stage a stored status stays and nothing stops", async () => {
  const { page, transport, flows, clock } = fromRelease();
  transport.answer("record_ready", () => READY);
  await flows.getReady();
  page.setStatus("Saved.");
  clock.now += 10_000;
  await flows.tick(
    status({ recording: false, live: null, must_stop: "broken" }),
  );
  assert.equal(page.state.status?.text, "Saved.");
  assert.equal(page.state.record?.stage, "ready");
  assert.ok(!transport.commands().includes("record_stop"));
});

test("a countdown of 0 stops, reads, analyzes and opens the review with the note", async () => {
  for (const warnings of [null, "Side B is short."]) {
    const { page, transport, flows } = await recording();
    transport
      .answer("record_stop", () => RECORDED)
      .answer("load_recordings", () => [{ name: "A - T.wav" }]);
    const seen: Array<[string, unknown]> = [];
    page.actions.set("analyze", () => {
      seen.push([page.state.screen, page.state.progress]);
      page.merge({ screen: "review", review: {} });
      if (warnings) page.setStatus(warnings, "error");
    });
    await flows.tick(status({ countdown: 0 }));
    assert.deepEqual(transport.commands().slice(-2), [
      "record_stop",
      "load_recordings",
    ]);
    assert.deepEqual(seen, [["loading", null]]);
    assert.deepEqual(
      [page.state.files, page.state.record, page.state.release?.forRecording],
      [RECORDED, null, false],
    );
    assert.deepEqual(
      page.state.status,
      warnings
        ? {
            text: "Stopped after the last side. Side B is short.",
            kind: "error",
          }
        : { text: "Stopped after the last side.", kind: "note" },
    );
  }
});

test("a must-stop text stops at once and shows in red; a failed analysis shows no stop note", async () => {
  const { page, transport, flows } = await recording();
  transport
    .answer("record_stop", () => RECORDED)
    .answer("load_recordings", () => []);
  page.actions.set("analyze", () => page.merge({ screen: "review" }));
  await flows.tick(
    status({
      must_stop: "the disk is full; what was recorded is kept",
      countdown: 0,
    }),
  );
  assert.deepEqual(page.state.status, {
    text: "the disk is full; what was recorded is kept",
    kind: "error",
  });

  const other = await recording();
  other.transport
    .answer("record_stop", () => RECORDED)
    .answer("load_recordings", () => []);
  other.page.actions.set("analyze", () => {
    other.page.merge({ screen: "release" });
    other.page.setStatus("find the release first", "error");
  });
  await other.flows.tick(status({ countdown: 0 }));
  assert.deepEqual(other.page.state.status, {
    text: "find the release first",
    kind: "error",
  });
});

test("a failed stop or read goes to the files screen with the text in red", async () => {
  for (const failing of ["record_stop", "load_recordings"]) {
    const { page, transport } = await recording({ files: null });
    transport
      .answer("record_stop", () => RECORDED)
      .answer(failing, fails("the recorder stopped unexpectedly"));
    page.onKey(press("Enter"));
    await settle();
    assert.deepEqual(
      [
        page.state.screen,
        page.state.record,
        page.state.progress,
        page.state.status,
      ],
      [
        "files",
        null,
        null,
        { text: "the recorder stopped unexpectedly", kind: "error" },
      ],
    );
    assert.equal(page.state.files, failing === "record_stop" ? null : RECORDED);
  }
});

test("Esc in a countdown keeps recording: record_keep, the countdown gone, a note", async () => {
  const { page, transport, flows } = await recording();
  await flows.tick(status({ countdown: 4 }));
  assert.equal(page.state.record?.status?.countdown, 4);
  page.onKey(press("Escape"));
  await settle();
  assert.equal(transport.commands().at(-1), "record_keep");
  assert.equal(page.state.record?.stage, "recording");
  assert.equal(page.state.record?.status?.countdown, null);
  assert.deepEqual(page.state.status, {
    text: "Still recording; stop it with ⏎.",
    kind: "note",
  });

  await flows.tick(status({ countdown: 2 }));
  transport.answer("record_keep", fails("get ready to record first"));
  page.onKey(press("Escape"));
  await settle();
  assert.equal(
    page.state.record?.status?.countdown,
    2,
    "a failed keep changes nothing",
  );
});

test("the discard question: y discards, Y or Shift alone keeps, Ctrl alone does nothing", async () => {
  const { page, transport } = await recording();
  const ask = async () => {
    page.onKey(press("Escape"));
    await settle();
    assert.equal(page.state.record?.stage, "confirm_discard");
  };
  await ask();
  assert.deepEqual(transport.calls.at(-1), {
    command: "record_hold",
    args: { held: true },
  });
  for (const key of [
    press("Y", { shiftKey: true }),
    press("Shift", { shiftKey: true }),
  ]) {
    page.onKey(key);
    await settle();
    assert.equal(page.state.record?.stage, "recording");
    assert.deepEqual(transport.calls.at(-1), {
      command: "record_hold",
      args: { held: false },
    });
    await ask();
  }
  const before = transport.calls.length;
  page.onKey(press("Control", { ctrlKey: true }));
  await settle();
  assert.equal(page.state.record?.stage, "confirm_discard");
  assert.equal(transport.calls.length, before);

  page.onKey(press("y"));
  await settle();
  assert.deepEqual(
    [page.state.screen, page.state.record, page.state.status],
    ["release", null, { text: "Recording discarded.", kind: "note" }],
  );
});

test("while the discard question is open nothing stops the recording by itself", async () => {
  const { page, transport, flows } = await recording();
  page.onKey(press("Escape"));
  await settle();
  await flows.tick(status({ countdown: 0, must_stop: "limit" }));
  assert.ok(!transport.commands().includes("record_stop"));
  assert.equal(page.state.record?.stage, "confirm_discard");
});

test("a failed discard returns to the release screen with the text in red", async () => {
  const { page, transport } = await recording();
  transport.answer(
    "record_discard",
    fails("couldn't delete /music/x.wav: busy"),
  );
  page.onKey(press("Escape"));
  await settle();
  page.onKey(press("y"));
  await settle();
  assert.deepEqual(
    [page.state.screen, page.state.record, page.state.status],
    [
      "release",
      null,
      { text: "couldn't delete /music/x.wav: busy", kind: "error" },
    ],
  );
});

test("Settings from the ready record screen closes the input; Esc gets it ready again", async () => {
  const { page, transport, flows } = fromRelease();
  transport
    .answer("record_ready", () => READY)
    .answer("input_devices", () => []);
  await flows.getReady();
  page.onKey(press(",", { code: "Comma", ctrlKey: true }));
  await settle();
  assert.equal(page.state.screen, "settings");
  page.onKey(press("Escape"));
  await settle();
  assert.deepEqual(transport.commands(), [
    "record_ready",
    "record_close",
    "get_settings",
    "input_devices",
    "record_ready",
  ]);
  assert.deepEqual(
    [page.state.screen, page.state.record?.stage],
    ["record", "ready"],
  );
});

test("while recording, Settings and opening recordings are refused", async () => {
  const { page, transport } = await recording();
  const before = transport.calls.length;
  for (const key of [
    press(",", { code: "Comma", ctrlKey: true }),
    press("o", { code: "KeyO", ctrlKey: true }),
  ]) {
    page.setStatus("");
    page.onKey(key);
    await settle();
    assert.deepEqual(page.state.status, {
      text: "Stop the recording first (⏎).",
      kind: "error",
    });
  }
  assert.equal(transport.calls.length, before);
  assert.equal(page.state.screen, "record");
});

test("the poll runs while the screen shows a ready input, and ends with it", async () => {
  const { page, transport, flows } = fromRelease();
  let polls = 0;
  transport
    .answer("record_ready", () => READY)
    .answer("record_status", () => {
      polls += 1;
      if (polls === 3) page.merge({ screen: "release", record: null });
      if (polls === 2) throw "get ready to record first";
      return status({ recording: false, live: null });
    });
  await flows.getReady();
  flows.pollIfNeeded(page.state);
  flows.pollIfNeeded(page.state);
  for (let i = 0; i < 10; i++) await settle();
  assert.equal(
    polls,
    3,
    "one poll, going on past a failure, ending with the screen",
  );
});
