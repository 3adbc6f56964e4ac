import assert from "node:assert/strict";
import { test } from "node:test";
import type { Handlers } from "../../../src/app/ui/src/page.js";
import {
  initialPageState,
  type PageState,
} from "../../../src/app/ui/src/page_state.js";
import {
  cursorCell,
  mappingRows,
  reviewStatus,
  rulerLayout,
  trackNumbers,
} from "../../../src/app/ui/src/review_texts.js";
import {
  drawReview,
  drawReviewHeader,
} from "../../../src/app/ui/src/review_view.js";
import { side, track, view } from "./review_fixture.js";
import { bound, templateText } from "./template_text.js";

const handlers = { openLink: () => {}, dragOver: () => {} } as Handlers;
const state = (patch: Partial<PageState>): PageState => ({
  ...initialPageState(),
  ...patch,
});

test("the header names the side, its place, recording and tracks, its notes and the zoom", () => {
  const v = view({ current: 1, zoom: 3, true_peaks: true });
  v.sides[1]!.notes = ["2 cut(s) to check", "check start"];
  v.sides[1]!.track_count = 1;
  const text = templateText(drawReviewHeader(state({ review: { view: v } })));
  assert.equal(
    text,
    "Side B · 2/2 · side-b.wav · 1 tracks 2 cut(s) to check · check start zoom 3 · sample peaks",
  );
  v.sides[1]!.name = "";
  assert.match(
    templateText(drawReviewHeader(state({ review: { view: v } }))),
    /^Recording · 2\/2/,
  );
});

test("the ruler places the marker label by its position and hides the end it would cover", () => {
  const at = (frame: number) =>
    rulerLayout(
      view({ view_from: 0, view_to: 1000, selected_frame: frame }),
      100,
    );
  assert.deepEqual(at(100), {
    from: "0:00.000",
    to: "0:10.000",
    marker: "▲ 0:01.000",
    edge: "left",
    percent: 10,
    hideFrom: true,
    hideTo: false,
  });
  const right = at(900);
  assert.deepEqual(
    [right.marker, right.edge, right.hideFrom, right.hideTo],
    ["0:09.000 ▲", "right", false, true],
  );
  assert.ok(Math.abs(right.percent - 10) < 1e-9);
  const middle = at(500);
  assert.deepEqual(
    [middle.marker, middle.edge, middle.hideFrom, middle.hideTo],
    ["▲ 0:05.000", "left", false, false],
  );
  assert.equal(
    rulerLayout(view({ view_from: 5, view_to: 5, selected_frame: 5 }), 1)
      .percent,
    0,
  );
});

test("the ruler hides the left time below 28 % and the right time above 72 %, and turns the label past 50 %", () => {
  // [marker frame of 10000, left time hidden, right time hidden, label edge]
  const rows: Array<[number, boolean, boolean, string]> = [
    [2799, true, false, "left"],
    [2800, false, false, "left"],
    [5000, false, false, "left"],
    [5001, false, false, "right"],
    [7200, false, false, "right"],
    [7201, false, true, "right"],
  ];
  for (const [frame, hideFrom, hideTo, edge] of rows) {
    const layout = rulerLayout(
      view({ view_from: 0, view_to: 10000, selected_frame: frame }),
      1000,
    );
    assert.deepEqual(
      [layout.hideFrom, layout.hideTo, layout.edge],
      [hideFrom, hideTo, edge],
      `marker at ${frame / 100} %`,
    );
  }
});

test("track rows show the cursor, marks and numbers, with dashes and blanks where nothing is known", () => {
  assert.equal(cursorCell(track({ mark: "!", selected: true })), ">!");
  assert.equal(
    cursorCell(track({ mark: "!", selected: true, at_end: true })),
    "!<",
  );
  assert.equal(cursorCell(track({ selected: true, at_end: true })), " <");
  assert.equal(cursorCell(track({ mark: "*" })), " *");
  assert.equal(cursorCell(track()), "  ");
  assert.deepEqual(
    trackNumbers(
      track({
        start_frame: 44100 * 65.5,
        length_frames: 44100 * 2,
        listed_secs: 245,
        confidence: 87,
      }),
      44100,
    ),
    ["1:05.500", "0:02.000", "4:05", "87%"],
  );
  assert.deepEqual(
    trackNumbers(
      track({
        start_frame: null,
        length_frames: null,
        listed_secs: null,
        confidence: null,
      }),
      44100,
    ),
    ["–", "–", "", ""],
  );
});

test("the mapping view pads its columns and cuts long file names", () => {
  const v = view({
    mode: "mapping",
    mapping: { cursor: 1, marked: 0 },
    sides: [
      side({
        name: "A",
        file_name: "abcdefghijklmnopqrstuvwxy.wav",
        start: 0,
        end: 100 * 250,
        rate: 100,
        expected_secs: 245,
      }),
      side({
        name: "",
        file_name: "b.wav",
        start: 0,
        end: 100 * 200,
        rate: 100,
        expected_secs: null,
      }),
    ],
  });
  assert.deepEqual(mappingRows(v), [
    " * Side A   abcdefghijklmnopqrs… 4:10 recorded, 4:05 listed (+0:05)",
    ">  Recording b.wav                3:20 recorded",
  ]);
  const text = templateText(
    drawReview(state({ screen: "review", review: { view: v } }), handlers),
  );
  assert.match(text, /Sides and recordings/);
  assert.match(
    text,
    /↑↓ choose · ⏎ mark, then ⏎ on another to swap · Esc done$/,
  );
});

test("the screen shows Analyzing… until a view comes; then the table of the current side", () => {
  assert.equal(
    templateText(
      drawReview(state({ screen: "review", review: null }), handlers),
    ),
    "Analyzing…",
  );
  const v = view();
  v.sides[0]!.tracks[0]!.title = "<b>Title</b>";
  const drawn = drawReview(
    state({ screen: "review", review: { view: v } }),
    handlers,
  );
  assert.match(
    templateText(drawn),
    /^0:00.000 ▲ 0:01.000 0:10.000 Pos Title Start Length Listed Conf > A1 <b>Title<\/b> 0:00.000 0:01.000 0:01 90% A2 Two/,
  );
  assert.ok(bound(drawn, "class").includes("cursor"));
  assert.ok(bound(drawn, "title").includes("<b>Title</b>"));
});

test("the review's status: the question, then the message, then playing", () => {
  assert.equal(reviewStatus(null, true), null);
  assert.equal(
    reviewStatus(view({ mode: "confirm_quit", message: "m" }), true)?.kind,
    "confirm",
  );
  assert.deepEqual(
    reviewStatus(view({ message: "select a cut first" }), true),
    {
      text: "select a cut first",
      kind: "note",
    },
  );
  assert.deepEqual(reviewStatus(view(), true), {
    text: "Playing · Esc stops",
    kind: "playing",
  });
  assert.equal(reviewStatus(view({ message: "" }), false), null);
});
