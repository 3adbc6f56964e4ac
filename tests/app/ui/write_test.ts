import assert from "node:assert/strict";
import { test } from "node:test";
import type { Handlers } from "../../../src/app/ui/src/page.js";
import type {
  WriteDefaults,
  WriteSummary,
} from "../../../src/app/ui/src/records.js";
import { drawWrite } from "../../../src/app/ui/src/write_view.js";
import { INITIAL_WRITE_OPTIONS } from "../../../src/app/ui/src/write_flows.js";
import { fails } from "./fake_transport.js";
import { press } from "./key_press.js";
import { reviewPage, view } from "./review_fixture.js";
import { call, held, settle } from "./screen_page.js";
import { bound, templateText } from "./template_text.js";

const handlers = { openLink: () => {}, dragOver: () => {} } as Handlers;

function defaults(more: Partial<WriteDefaults> = {}): WriteDefaults {
  return {
    out_dir: "/music",
    template:
      "{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}",
    tracks: 6,
    flac: false,
    normalize: true,
    true_peak: false,
    to_24_bit: true,
    ...more,
  };
}

function summary(more: Partial<WriteSummary> = {}): WriteSummary {
  return {
    release_line: "Artist – Album (1979)",
    tracks: [
      {
        path: "/music/a/01 One.flac",
        position: "A1",
        title: "One",
        flagged: true,
        hidden: false,
      },
      {
        path: "/music/a/02 Two.flac",
        position: "A2",
        title: "Two",
        flagged: false,
        hidden: false,
      },
      {
        path: "/music/a/03 Three.flac",
        position: "B1",
        title: "Three",
        flagged: true,
        hidden: false,
      },
    ],
    covers: ["/music/a/folder.jpg"],
    formats: ["FLAC 16-bit 44.1 kHz stereo"],
    normalized: "Normalized: +3.46 dB (album peak to -1 dBFS)",
    dither: null,
    cover: "Cover art embedded and saved",
    warnings: ["side B is short"],
    need_review: ["A1 One", "B1 Three"],
    missing_sides: 0,
    attribution: "Data provided by Discogs. https://www.discogs.com/release/1",
    ...more,
  };
}

/** A review page whose accept answers "write" and whose defaults come when the test says. */
function accepting() {
  const made = reviewPage();
  made.transport.answer("review_apply", () => view({ outcome: "write" }));
  const replies: Array<ReturnType<typeof held<WriteDefaults>>> = [];
  made.transport.answer("write_defaults", () => {
    const reply = held<WriteDefaults>();
    replies.push(reply);
    return reply.promise;
  });
  const accept = async () => {
    made.page.merge({ screen: "review" });
    made.page.onKey(press("Enter"));
    await settle();
  };
  return { ...made, replies, accept };
}

test("the first acceptance presets the form from the settings, the folder only as placeholder", async () => {
  const { page, replies, accept } = accepting();
  await accept();
  assert.deepEqual(page.state.write?.options, INITIAL_WRITE_OPTIONS);
  assert.match(
    templateText(drawWrite(page.state, handlers)),
    /^Write the tracks format/,
  );
  replies[0]!.resolve(defaults());
  await settle();
  assert.deepEqual(page.state.write?.options, {
    ...INITIAL_WRITE_OPTIONS,
    flac: false,
    normalize: true,
    to_24_bit: true,
  });
  const drawn = drawWrite(page.state, handlers);
  const text = templateText(drawn);
  assert.match(
    text,
    /^Write 6 tracks format FLAC WAV loudness normalize the album to −1 dBFS/,
  );
  assert.match(
    text,
    /then \{albumartist\}\/\{year\} - \{album\}\/\{discprefix\}\{track\} \{title\}\.\{ext\}/,
  );
  assert.match(
    text,
    /existing files overwrite them Write ⏎ Esc goes back to the review$/,
  );
  assert.deepEqual(bound(drawn, "placeholder"), ["/music"]);
  assert.deepEqual(bound(drawn, ".value"), [""]);
});

test("a picked format stays over the settings, also when it was picked before their reply", async () => {
  const { page, replies, accept } = accepting();
  await accept();
  call(page, "chooseFormat", true);
  call(page, "editWriteOption", "true_peak", true);
  replies[0]!.resolve(defaults());
  await settle();
  assert.equal(page.state.write?.options?.flac, true);
  assert.equal(
    page.state.write?.options?.normalize,
    false,
    "loudness picks stay as a group",
  );
  assert.equal(page.state.write?.options?.true_peak, true);
  page.onKey(press("Escape"));
  await settle();
  assert.equal(page.state.screen, "review");
  await accept();
  replies[1]!.resolve(defaults());
  await settle();
  assert.equal(
    page.state.write?.options?.flac,
    true,
    "FLAC kept after going back",
  );
});

test("with normalize off the sub-options are disabled but keep and send their ticks", async () => {
  const { page, transport, replies, accept } = accepting();
  await accept();
  replies[0]!.resolve(
    defaults({ normalize: false, true_peak: true, to_24_bit: true }),
  );
  await settle();
  const drawn = drawWrite(page.state, handlers);
  assert.deepEqual(bound(drawn, "?disabled"), [false, true, true, false]);
  assert.deepEqual(bound(drawn, ".checked"), [
    false,
    true,
    false,
    true,
    true,
    false,
  ]);
  transport.answer("write_tracks", () => held().promise);
  page.onKey(press("Enter", { targetTag: "INPUT" }));
  await settle();
  assert.deepEqual(transport.calls.at(-1)!.args["options"], {
    flac: false,
    normalize: false,
    true_peak: true,
    to_24_bit: true,
    out_dir: "",
    overwrite: false,
  });
});

test("writing shows the progress, then the summary with its flagged tracks and the status", async () => {
  const { page, transport, report, replies, accept } = accepting();
  await accept();
  replies[0]!.resolve(defaults());
  const reply = held<WriteSummary>();
  transport.answer("write_tracks", () => reply.promise);
  page.onKey(press("Enter"));
  await settle();
  assert.equal(page.state.screen, "loading");
  assert.equal(page.state.progress?.what, "Writing the tracks");
  report({ step: "measuring" });
  assert.equal(page.state.progress?.text, "Measuring the album peak…");
  reply.resolve(summary());
  await settle();
  assert.equal(page.state.screen, "write");
  assert.equal(page.state.review, null);
  assert.equal(page.state.attribution, summary().attribution);
  assert.deepEqual(page.state.status, {
    text: "2 track(s) need review (marked !).",
    kind: "note",
  });
  const text = templateText(drawWrite(page.state, handlers));
  assert.equal(
    text,
    "Artist – Album (1979) Wrote 3 tracks: /music/a/01 One.flac ! /music/a/02 Two.flac " +
      "/music/a/03 Three.flac ! /music/a/folder.jpg Format: FLAC 16-bit 44.1 kHz stereo " +
      "Normalized: +3.46 dB (album peak to -1 dBFS) Cover art embedded and saved " +
      "Warnings - side B is short 2 track(s) need review (cuts marked !): A1 One B1 Three " +
      "⏎ starts over with other recordings",
  );
});

test("one track is singular in the title and the heading", () => {
  const one = summary({
    tracks: [summary().tracks[1]!],
    warnings: [],
    need_review: [],
    covers: [],
  });
  const page = reviewPage({ screen: "write", write: { summary: one } }).page;
  assert.match(templateText(drawWrite(page.state, handlers)), /Wrote 1 track:/);
  const form = reviewPage({
    screen: "write",
    write: {
      options: INITIAL_WRITE_OPTIONS,
      defaults: defaults({ tracks: 1 }),
    },
  }).page;
  assert.match(
    templateText(drawWrite(form.state, handlers)),
    /^Write 1 track format/,
  );
});

test("a failed or cancelled write returns to the options with the text; Esc then goes to the review", async () => {
  const { page, transport, replies, accept } = accepting();
  await accept();
  replies[0]!.resolve(defaults());
  transport.answer("write_tracks", fails("cancelled; nothing written"));
  page.onKey(press("Enter"));
  await settle();
  assert.equal(page.state.screen, "write");
  assert.equal(page.state.write?.summary, null);
  assert.deepEqual(page.state.status, {
    text: "cancelled; nothing written",
    kind: "error",
  });
  page.onKey(press("Escape"));
  await settle();
  assert.equal(page.state.screen, "review");
});

test("a failed write_defaults leaves the form without presets", async () => {
  const { page, transport } = reviewPage();
  transport.answer("review_apply", () => view({ outcome: "write" }));
  transport.answer("write_defaults", fails("no recordings"));
  page.onKey(press("Enter"));
  await settle();
  assert.deepEqual(page.state.status, { text: "no recordings", kind: "error" });
  const text = templateText(drawWrite(page.state, handlers));
  assert.match(text, /^Write the tracks /);
  assert.match(text, /then existing files/);
});

test("starting over keeps the folder and forgets the picks; the next album's presets apply", async () => {
  const { page, transport, replies, accept } = accepting();
  await accept();
  call(page, "chooseFormat", true);
  call(page, "editWriteOption", "out_dir", "/typed");
  call(page, "editWriteOption", "overwrite", true);
  replies[0]!.resolve(defaults());
  transport.answer("write_tracks", () => summary());
  page.onKey(press("Enter"));
  await settle();
  for (const key of ["Enter", "Escape"]) {
    page.mergeInto("write", { summary: summary() });
    page.merge({ screen: "write", attribution: "x" });
    page.onKey(press(key));
    await settle();
    assert.equal(page.state.screen, "files");
    assert.deepEqual(
      [
        page.state.files,
        page.state.recordings,
        page.state.release,
        page.state.review,
        page.state.attribution,
      ],
      [null, null, null, null, ""],
    );
    assert.equal(page.state.write?.formatChosen, false);
  }
  page.merge({ review: { view: view(), playing: false } });
  await accept();
  replies[1]!.resolve(defaults());
  await settle();
  assert.deepEqual(page.state.write?.options, {
    flac: false,
    normalize: true,
    true_peak: false,
    to_24_bit: true,
    out_dir: "/typed",
    overwrite: true,
  });
});
