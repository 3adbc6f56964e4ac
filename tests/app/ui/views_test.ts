import assert from "node:assert/strict";
import { test } from "node:test";
import { drawFiles, drawLoading } from "../../../src/app/ui/src/files_view.js";
import type { Handlers } from "../../../src/app/ui/src/page.js";
import {
  initialPageState,
  type PageState,
} from "../../../src/app/ui/src/page_state.js";
import type { ReleaseDto } from "../../../src/app/ui/src/records.js";
import { drawRelease } from "../../../src/app/ui/src/release_view.js";
import { filesState, wavRecording } from "./screen_page.js";
import { bound, templateText } from "./template_text.js";

const handlers = { openLink: () => {}, dragOver: () => {} } as Handlers;

const state = (patch: Partial<PageState>): PageState => ({
  ...initialPageState(),
  ...patch,
});

test("the files screen lists names as text with their sizes and the saved cuts", () => {
  const files = filesState(["<b>x</b>.wav", "b.wav"], { saved_release: 123 });
  files.files[0]!.size = 999_999_999;
  files.files[1]!.size = 1_000_000_000;
  const text = templateText(drawFiles(state({ files }), handlers));
  assert.match(
    text,
    /Recordings 1 <b>x<\/b>\.wav 1000\.0 MB 2 b\.wav 1\.00 GB/,
  );
  assert.match(
    text,
    /Earlier cuts are saved for these files \(Discogs release 123\); you'll pick up where you left off\./,
  );
  assert.match(
    text,
    /Continue ⏎ Open others… Ctrl\+O Record a record… Ctrl\+R Clear Del Settings Ctrl\+,/,
  );
  assert.doesNotMatch(text, /Drop recordings here/);
});

test("without files the screen offers the drop target and no continue", () => {
  for (const files of [null, filesState([])]) {
    const view = drawFiles(
      state({ files, tokenSet: false, dragOver: true }),
      handlers,
    );
    const text = templateText(view);
    assert.match(text, /Drop recordings here/);
    assert.match(
      text,
      /Open recordings… Ctrl\+O Record a record… Ctrl\+R Settings Ctrl\+,$/,
    );
    assert.match(
      text,
      /Discogs needs a personal token before step 2\. Add it in Settings \(Ctrl\+,\)\./,
    );
    assert.ok(bound(view, "class").includes("drop over"));
  }
  for (const tokenSet of [null, true]) {
    const text = templateText(drawFiles(state({ tokenSet }), handlers));
    assert.doesNotMatch(text, /personal token/);
  }
});

test("the loading screen shows its title, bars in file order and the latest line", () => {
  const text = templateText(
    drawLoading(
      state({
        progress: {
          what: "Reading the recordings",
          steps: {
            1: { name: "b.wav", fraction: 1 },
            0: { name: "a.wav", fraction: 0.5 },
          },
          text: "",
        },
      }),
    ),
  );
  const bar = (n: number) => "█".repeat(n) + "░".repeat(40 - n);
  assert.equal(
    text,
    `Reading the recordings… ${bar(20)} 50% a.wav ${bar(40)} 100% b.wav Esc cancels`,
  );
  assert.equal(templateText(drawLoading(state({}))), "… Esc cancels");
});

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
  tracks: [
    {
      position: "A1",
      title: "One",
      artist: "Guest",
      duration_secs: 245,
      source: "discogs",
    },
    {
      position: "A2",
      title: "Two",
      artist: "",
      duration_secs: 61,
      source: "musicbrainz",
    },
    {
      position: "B1",
      title: "Three",
      artist: null,
      duration_secs: null,
      source: null,
    },
  ],
  sides: [
    { name: "A", tracks: 2, expected_secs: 306 },
    { name: "B", tracks: 1, expected_secs: null },
  ],
  has_cover: false,
  attribution: "",
};

test("the found stage shows the release as text, its tracks and sides", () => {
  const text = templateText(
    drawRelease(
      state({
        screen: "release",
        release: { stage: "found", found: RELEASE },
        files: filesState(["a"]),
      }),
      handlers,
    ),
  );
  assert.equal(
    text,
    "A – <i>B</i> (1979) Vinyl · LP · no cover image on Discogs Pos Title Listed " +
      "A1 Guest – One 4:05 A2 Two 1:01 MB B1 Three – " +
      "Side A: 2 tracks, 5:06 Side B: 1 track " +
      "⏎ analyzes the 1 recording against it · Esc searches again",
  );
});

test("the source form offers the kinds, the guesses and the recordings", () => {
  const files = filesState(["a"], {
    guesses: [
      { text: "a b", from: "file names" },
      { text: "c", from: "folder name" },
    ],
  });
  const guess = drawRelease(
    state({
      screen: "release",
      files,
      release: { stage: "source", source: { kind: "guess", text: "x" } },
    }),
    handlers,
  );
  const text = templateText(guess);
  assert.match(
    text,
    /^Which release is this\? find by Release ID or URL Search \(Artist - Title, or any words\) Barcode Catalog number Guess from the file and folder names/,
  );
  assert.match(
    text,
    /Will search “a b” \(file names\) “c” \(folder name\) Find ⏎$/,
  );
  const none = templateText(
    drawRelease(
      state({
        screen: "release",
        release: { stage: "source", source: { kind: "guess", text: "" } },
      }),
      handlers,
    ),
  );
  assert.match(none, /Nothing in the names to search for\./);

  const side = wavRecording(65);
  const recording = drawRelease(
    state({
      screen: "release",
      recordings: [side],
      release: {
        stage: "source",
        source: { kind: "barcode", text: "12a" },
        forRecording: true,
      },
    }),
    handlers,
  );
  const forRecording = templateText(recording);
  assert.match(forRecording, /^Which record are you recording\?/);
  assert.doesNotMatch(forRecording, /Guess from|a\.wav/);
  assert.deepEqual(bound(recording, ".value"), ["12a"]);

  const withRecordings = templateText(
    drawRelease(
      state({
        screen: "release",
        recordings: [side],
        release: { stage: "source", source: { kind: "search", text: "" } },
      }),
      handlers,
    ),
  );
  assert.match(
    withRecordings,
    /Find ⏎ a\.wav: WAV 16-bit \/ 44\.1 kHz stereo, 1:05$/,
  );
});

test("the candidate list marks the cursor row and links its address", () => {
  const candidates = [1, 2].map((id) => ({
    id,
    url: `https://www.discogs.com/release/${id}`,
    title: `<b>T${id}</b>`,
    year: null,
    country: null,
    label: null,
    format: "",
    match: { kind: "side_count" as const, sides: 2, files: 1 },
  }));
  const view = drawRelease(
    state({
      screen: "release",
      release: { stage: "candidates", candidates, cursor: 1 },
    }),
    handlers,
  );
  assert.equal(
    templateText(view),
    "2 releases match · best match first   2 sides for 1 file  <b>T1</b> > 2 sides for 1 file  <b>T2</b> https://www.discogs.com/release/2".replace(
      /\s+/g,
      " ",
    ),
  );
  assert.deepEqual(bound(view, "data-index"), ["0", "1"]);
});
