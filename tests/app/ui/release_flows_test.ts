import assert from "node:assert/strict";
import { test } from "node:test";
import type { ReleaseRecord } from "../../../src/app/ui/src/page_state.js";
import type {
  CandidateDto,
  IdentifyResult,
  ReleaseDto,
} from "../../../src/app/ui/src/records.js";
import { fails } from "./fake_transport.js";
import { press } from "./key_press.js";
import { call, filesState, held, screenPage, settle } from "./screen_page.js";

const RELEASE: ReleaseDto = {
  id: 42,
  url: "https://www.discogs.com/release/42",
  artist: "A",
  title: "<i>B</i>",
  year: 1979,
  country: "UK",
  label: "L",
  formats: ["Vinyl", "LP"],
  line: "A – <i>B</i> (1979)",
  tracks: [],
  sides: [],
  has_cover: true,
  attribution: "Data provided by Discogs. https://www.discogs.com",
};

function candidate(id: number): CandidateDto {
  return {
    id,
    url: `https://www.discogs.com/release/${id}`,
    title: `A - B ${id}`,
    year: null,
    country: null,
    label: null,
    format: "",
    match: null,
  };
}

function listReply(count: number, auto: number | null): IdentifyResult {
  return {
    release: null,
    from: null,
    durations_note: null,
    candidates: Array.from({ length: count }, (_, i) => candidate(100 + i)),
    auto,
    attribution: "Search data from Discogs.",
  };
}

function releaseReply(from: string | null, note: string | null = null) {
  return {
    release: RELEASE,
    from,
    durations_note: note,
    candidates: null,
    auto: null,
    attribution: "ignored",
  };
}

function sourceStage(more: Partial<ReleaseRecord> = {}) {
  return {
    screen: "release" as const,
    release: {
      stage: "source" as const,
      source: { kind: "search" as const, text: " A - B " },
      candidates: null,
      cursor: 0,
      found: null,
      auto: null,
      ...more,
    },
  };
}

test("Ctrl+R forgets the chosen files and opens the form for a recording", async () => {
  const { page, transport } = screenPage({
    files: filesState(["a.wav"]),
    review: { playing: false },
    attribution: "x",
  });
  transport.answer("set_files", () => filesState([]));
  page.onKey(press("r", { code: "KeyR", ctrlKey: true }));
  await settle();
  assert.deepEqual(transport.calls.slice(1), [
    { command: "set_files", args: { paths: [] } },
  ]);
  assert.equal(transport.calls[0]!.command, "review_close");
  assert.equal(page.state.files, null);
  assert.equal(page.state.screen, "release");
  assert.deepEqual(page.state.release, {
    stage: "source",
    source: { kind: "search", text: "" },
    candidates: null,
    cursor: 0,
    found: null,
    auto: null,
    forRecording: true,
  });
  assert.equal(page.state.attribution, "");

  const refused = screenPage({ files: filesState(["a.wav"]) });
  refused.transport.answer("set_files", fails("stop the recording first"));
  refused.page.dispatch({ kind: "record" });
  await settle();
  assert.equal(refused.page.state.screen, "files");
  assert.deepEqual(refused.page.state.status, {
    text: "stop the recording first",
    kind: "error",
  });
});

test("form edits keep the other field; find sends the source as typed", async () => {
  const { page, transport } = screenPage(sourceStage());
  call(page, "editSource", "kind", "guess");
  call(page, "editSource", "kind", "barcode");
  call(page, "editSource", "text", "12a");
  transport.answer(
    "find_release",
    fails("'12a' is not a barcode: give its digits"),
  );
  page.onKey(press("Enter", { targetTag: "INPUT" }));
  await settle();
  assert.deepEqual(transport.calls[0], {
    command: "find_release",
    args: { source: { kind: "barcode", text: "12a" }, progress: "channel-1" },
  });
  assert.equal(page.state.screen, "release");
  assert.equal(page.state.progress, null);
  assert.equal(page.state.release?.stage, "source");
  assert.deepEqual(page.state.release?.source, {
    kind: "barcode",
    text: "12a",
  });
  assert.deepEqual(page.state.status, {
    text: "'12a' is not a barcode: give its digits",
    kind: "error",
  });
});

test("finding shows the loading screen and its progress until the reply", async () => {
  const { page, transport, report } = screenPage(sourceStage());
  const reply = held<IdentifyResult>();
  transport.answer("find_release", () => reply.promise);
  let submitted = false;
  call(page, "findRelease", { preventDefault: () => (submitted = true) });
  await settle();
  assert.ok(submitted, "the form's own submission is suppressed");
  assert.equal(page.state.screen, "loading");
  assert.deepEqual(page.state.progress, {
    what: "Finding the release",
    steps: {},
    text: "",
  });
  report({ step: "searching", what: "A - B" });
  report({ step: "fetching", n: 1, of: 3 });
  assert.equal(page.state.progress?.text, "Fetching candidate 1 of 3…");
  reply.resolve(listReply(3, 2));
  await settle();
  assert.equal(page.state.screen, "release");
  assert.equal(page.state.progress, null);
  assert.equal(page.state.release?.stage, "candidates");
  assert.equal(page.state.release?.cursor, 2);
  assert.equal(page.state.release?.auto, 2);
  assert.equal(page.state.attribution, "Search data from Discogs.");
  assert.deepEqual(page.state.status, {
    text: "The best match is selected.",
    kind: "note",
  });
  assert.deepEqual(
    transport.commands(),
    ["find_release"],
    "nothing is fetched",
  );
});

test("a found release says where it came from and its durations note", async () => {
  const rows: Array<[string, string | null, string | null, string | null]> = [
    ["given", "the release given", null, "Using the release given."],
    [
      "with note",
      "the only match",
      "No durations.",
      "Using the only match. No durations.",
    ],
    ["note only", null, "No durations.", "No durations."],
    ["neither", null, null, null],
  ];
  for (const [name, from, note, status] of rows) {
    const { page, transport } = screenPage(sourceStage());
    transport.answer("find_release", () => releaseReply(from, note));
    page.dispatch({ kind: "find_release" });
    await settle();
    assert.equal(page.state.release?.stage, "found", name);
    assert.equal(page.state.release?.found, RELEASE, name);
    assert.equal(page.state.release?.from, from, name);
    assert.equal(page.state.attribution, RELEASE.attribution, name);
    assert.deepEqual(
      page.state.status,
      status === null ? null : { text: status, kind: "note" },
      name,
    );
  }
});

test("a list without an automatic pick starts at the first row, silently", async () => {
  const { page, transport } = screenPage(sourceStage());
  transport.answer("find_release", () => listReply(2, null));
  page.dispatch({ kind: "find_release" });
  await settle();
  assert.equal(page.state.release?.cursor, 0);
  assert.equal(page.state.status, null);
});

test("the cursor stops at the ends; Home and End jump", async () => {
  const { page } = screenPage({
    screen: "release",
    release: {
      stage: "candidates",
      candidates: listReply(4, null).candidates,
      cursor: 0,
    },
  });
  const steps: Array<[string, number]> = [
    ["ArrowUp", 0],
    ["ArrowDown", 1],
    ["End", 3],
    ["ArrowDown", 3],
    ["Home", 0],
  ];
  for (const [key, cursor] of steps) {
    page.onKey(press(key));
    await settle();
    assert.equal(page.state.release?.cursor, cursor, key);
  }
});

test("Enter on an empty list does nothing", async () => {
  const { page, transport } = screenPage({
    screen: "release",
    release: { stage: "candidates", candidates: [], cursor: 0 },
  });
  page.onKey(press("Enter"));
  page.onKey(press("ArrowDown"));
  await settle();
  assert.deepEqual(transport.commands(), []);
  assert.equal(page.state.screen, "release");
  assert.equal(page.state.release?.cursor, 0);
});

test("picking fetches the cursor's release; a failure stays on the list", async () => {
  const { page, transport } = screenPage({
    screen: "release",
    release: {
      stage: "candidates",
      candidates: listReply(3, null).candidates,
      cursor: 1,
    },
  });
  const reply = held<IdentifyResult>();
  transport.answer("pick_candidate", () => reply.promise);
  page.onKey(press("Enter"));
  await settle();
  assert.deepEqual(transport.calls[0]!.args, {
    id: 101,
    progress: "channel-1",
  });
  assert.equal(page.state.progress?.what, "Fetching Discogs 101");
  assert.equal(page.state.screen, "loading");
  reply.reject("no candidates to pick from");
  await settle();
  assert.equal(page.state.screen, "release");
  assert.equal(page.state.release?.stage, "candidates");
  assert.equal(page.state.release?.cursor, 1);
  assert.deepEqual(page.state.status, {
    text: "no candidates to pick from",
    kind: "error",
  });

  transport.answer("pick_candidate", () => releaseReply("your pick"));
  call(page, "clickCandidate", 2);
  await settle();
  assert.deepEqual(transport.calls[1]!.args, {
    id: 102,
    progress: "channel-2",
  });
  assert.equal(page.state.release?.stage, "found");
  assert.equal(page.state.release?.candidates, null);
  assert.deepEqual(page.state.status, {
    text: "Using your pick.",
    kind: "note",
  });
});

test("Esc walks back from found to the typed source, then to the files", async () => {
  const files = filesState(["a.wav"]);
  const { page, transport } = screenPage({ ...sourceStage(), files });
  transport.answer("find_release", () => releaseReply("the release given"));
  page.dispatch({ kind: "find_release" });
  await settle();
  page.onKey(press("Escape"));
  await settle();
  assert.equal(page.state.release?.stage, "source");
  assert.deepEqual(page.state.release?.source, {
    kind: "search",
    text: " A - B ",
  });
  assert.equal(page.state.release?.found, null);
  assert.equal(page.state.attribution, "");
  assert.equal(page.state.status, null);
  page.onKey(press("Escape", { targetTag: "INPUT" }));
  await settle();
  assert.equal(page.state.screen, "files");
  assert.equal(page.state.files, files);
});

test("Enter on a found release analyses, or gets ready to record", async () => {
  for (const [forRecording, kind] of [
    [false, "analyze"],
    [true, "record_ready"],
  ] as const) {
    const { page } = screenPage({
      screen: "release",
      release: { stage: "found", found: RELEASE, forRecording },
    });
    const ran: string[] = [];
    page.actions.set("analyze", () => void ran.push("analyze"));
    page.actions.set("record_ready", () => void ran.push("record_ready"));
    page.onKey(press("Enter"));
    await settle();
    assert.deepEqual(ran, [kind]);
  }
});
