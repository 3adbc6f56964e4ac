import assert from "node:assert/strict";
import { test } from "node:test";
import type { AnalyzeResult } from "../../../src/app/ui/src/records.js";
import { statusOf } from "../../../src/app/ui/src/status.js";
import { derivedStatus } from "../../../src/app/ui/src/status.js";
import { reviewStatus } from "../../../src/app/ui/src/review_texts.js";
import { fails } from "./fake_transport.js";
import { press } from "./key_press.js";
import { reviewPage, view } from "./review_fixture.js";
import { held, settle } from "./screen_page.js";

derivedStatus.review = (state) =>
  reviewStatus(state.review?.view, state.review?.playing ?? false);

function analyzed(more: Partial<AnalyzeResult> = {}): AnalyzeResult {
  return {
    notes: ["Using the saved cuts in a.wav.sondrel.json."],
    warnings: [],
    missing_sides: 0,
    review: view(),
    ...more,
  };
}

test("analyze shows the loading screen, then the review with its attribution and warnings", async () => {
  const { page, transport } = reviewPage({
    screen: "release",
    review: null,
    release: { stage: "found" },
  });
  const reply = held<AnalyzeResult>();
  transport.answer("analyze", () => reply.promise);
  page.dispatch({ kind: "use_release" });
  await settle();
  assert.equal(page.state.screen, "loading");
  assert.equal(page.state.progress?.what, "Analyzing the recordings");
  assert.deepEqual(transport.calls.at(-1), {
    command: "analyze",
    args: { fresh: false },
  });
  reply.resolve(analyzed({ warnings: ["side B is short.", "check A2."] }));
  await settle();
  assert.equal(page.state.screen, "review");
  assert.equal(page.state.progress, null);
  assert.equal(page.state.review?.playing, false);
  assert.deepEqual(page.state.review?.notes, [
    "Using the saved cuts in a.wav.sondrel.json.",
  ]);
  assert.equal(page.state.attribution, view().attribution);
  assert.deepEqual(page.state.status, {
    text: "side B is short. check A2.",
    kind: "error",
  });
});

test("a failed analysis goes back to the release, or to the files without one", async () => {
  for (const [release, screen] of [
    [{ stage: "found" as const }, "release"],
    [null, "files"],
  ] as const) {
    const { page, transport } = reviewPage({
      screen: "release",
      review: null,
      release,
    });
    transport.answer("analyze", fails("find the release first"));
    page.dispatch({ kind: "analyze" });
    await settle();
    assert.equal(page.state.screen, screen);
    assert.deepEqual(page.state.status, {
      text: "find the release first",
      kind: "error",
    });
  }
});

test("play starts playing unless the review answers with a message; stop ends it", async () => {
  const { page, transport } = reviewPage();
  let reply = view();
  transport.answer("review_apply", () => reply);
  const send = async (key: string) => {
    page.onKey(press(key));
    await settle();
  };
  reply = view({ message: "no sound: the output is busy" });
  await send(" ");
  assert.equal(page.state.review?.playing, false);
  assert.deepEqual(statusOf(page.state), {
    text: "no sound: the output is busy",
    kind: "note",
  });
  reply = view();
  await send(".");
  assert.equal(page.state.review?.playing, true);
  assert.deepEqual(statusOf(page.state), {
    text: "Playing · Esc stops",
    kind: "playing",
  });
  await send("ArrowDown");
  assert.equal(page.state.review?.playing, true, "other actions leave it");
  reply = view({ message: "no sound: x" });
  await send(",");
  assert.equal(
    page.state.review?.playing,
    true,
    "a refused play leaves it as it was",
  );
  reply = view();
  await send("Escape");
  assert.equal(page.state.review?.playing, false);
  assert.equal(statusOf(page.state), null);
});

test("a failed action shows its text and keeps the view", async () => {
  const { page, transport } = reviewPage();
  const before = page.state.review?.view;
  transport.answer("review_apply", fails("no review is open"));
  page.onKey(press("a"));
  await settle();
  assert.equal(page.state.review?.view, before);
  assert.deepEqual(page.state.status, {
    text: "no review is open",
    kind: "error",
  });
});

test("quitting goes to the files with the note; the question shows as the review's status", async () => {
  const { page, transport } = reviewPage({
    status: { text: "stored", kind: "note" },
  });
  transport.answer("review_apply", ({ action }) =>
    (action as { kind: string }).kind === "quit"
      ? view({ mode: "confirm_quit" })
      : view({ outcome: "quit" }),
  );
  page.onKey(press("q"));
  await settle();
  assert.deepEqual(statusOf(page.state), {
    text: "Quit without writing tracks? Your cuts are saved. (y/n)",
    kind: "confirm",
  });
  page.onKey(press("y"));
  await settle();
  assert.equal(page.state.screen, "files");
  assert.equal(page.state.review, null);
  assert.equal(page.state.attribution, "");
  assert.deepEqual(page.state.status, {
    text: "Nothing written. Edited cuts are kept next to the recordings.",
    kind: "note",
  });
});

test("accepting opens the write screen and keeps the review for going back", async () => {
  const { page, transport } = reviewPage();
  transport.answer("review_apply", () => view({ outcome: "write" }));
  transport.answer("write_defaults", () => held().promise);
  page.onKey(press("Enter"));
  await settle();
  assert.equal(page.state.screen, "write");
  assert.ok(page.state.review?.view);
  page.onKey(press("Escape"));
  await settle();
  assert.equal(page.state.screen, "review");
});

test("a view that stays on the review reaches the waveform before the render; one that leaves does not", async () => {
  for (const [outcome, handed] of [
    ["continue", 1],
    ["write", 0],
    ["quit", 0],
  ] as const) {
    const { page, transport, changed } = reviewPage();
    const reply = view({ outcome, view_from: 1000 });
    transport.answer("review_apply", () => reply);
    transport.answer("write_defaults", () => held().promise);
    page.onKey(press(">"));
    await settle();
    assert.equal(changed.length, handed, outcome);
    if (handed) assert.equal(changed[0], reply);
  }
});

test("the playhead is asked once a frame and ends playing at its first null", async () => {
  const { page, transport, flows, drawn, frames } = reviewPage();
  page.mergeInto("review", { playing: true });
  const answers: Array<[number, number] | null> = [[0, 10], [0, 20], null];
  transport.answer("review_playhead", () => answers.shift() ?? null);
  await flows.playheadLoop();
  assert.deepEqual(drawn, [[0, 10], [0, 20], null, null]);
  assert.equal(frames(), 2);
  assert.equal(page.state.review?.playing, false);
  assert.equal(flows.playheadRunning, false);
});

test("a failed playhead ends playing; leaving the screen ends the loop and keeps the flag", async () => {
  const failing = reviewPage();
  failing.page.mergeInto("review", { playing: true });
  failing.transport.answer("review_playhead", fails("no review is open"));
  await failing.flows.playheadLoop();
  assert.equal(failing.page.state.review?.playing, false);
  assert.deepEqual(failing.drawn, [null, null]);

  const leaving = reviewPage();
  leaving.page.mergeInto("review", { playing: true });
  leaving.transport.answer("review_playhead", () => {
    leaving.page.merge({ screen: "write" });
    return [0, 5];
  });
  await leaving.flows.playheadLoop();
  assert.equal(leaving.page.state.review?.playing, true);
  assert.deepEqual(leaving.drawn, [[0, 5], null]);
});

function wheelEvent(
  more: Partial<{ ctrlKey: boolean; deltaY: number; deltaMode: number }> = {},
) {
  let prevented = false;
  return {
    event: {
      ctrlKey: false,
      deltaX: 0,
      deltaY: 3,
      deltaMode: 1,
      currentTarget: { clientWidth: 800 },
      preventDefault: () => {
        prevented = true;
      },
      ...more,
    },
    prevented: () => prevented,
  };
}

test("the wheel scrolls by its share of the box, summing events that come while one is out", async () => {
  const { page, transport } = reviewPage();
  const replies: Array<ReturnType<typeof held<unknown>>> = [];
  transport.answer("review_apply", () => {
    const reply = held<unknown>();
    replies.push(reply);
    return reply.promise;
  });
  const first = wheelEvent();
  page.handlers.scrollWave!(first.event as never);
  assert.equal(first.prevented(), true);
  for (let i = 0; i < 3; i++)
    page.handlers.scrollWave!(wheelEvent().event as never);
  await settle();
  replies[0]!.resolve(view());
  await settle();
  const sent = transport.calls.map((c) => c.args["action"] as { by: number });
  assert.equal(sent.length, 2);
  assert.deepEqual(sent[0], { kind: "scroll", by: 0.06 });
  assert.ok(Math.abs(sent[1]!.by - 0.18) < 1e-12);
});

test("the wheel is left alone with Ctrl and outside the normal mode", () => {
  for (const [patch, more] of [
    [{}, { ctrlKey: true }],
    [{ review: { view: view({ mode: "mapping" }) } }, {}],
    [{ review: { view: view({ mode: "confirm_quit" }) } }, {}],
    [{ screen: "write" as const }, {}],
  ] as const) {
    const { page, transport } = reviewPage(patch);
    const wheel = wheelEvent(more);
    page.handlers.scrollWave!(wheel.event as never);
    assert.equal(wheel.prevented(), false);
    assert.equal(transport.calls.length, 0);
  }
});
