import assert from "node:assert/strict";
import { test } from "node:test";
import type { Handlers } from "../../../src/app/ui/src/page.js";
import {
  initialPageState,
  type PageState,
} from "../../../src/app/ui/src/page_state.js";
import type { InputDeviceDto } from "../../../src/app/ui/src/records.js";
import {
  bitsChoices,
  chosenFormat,
  deviceChoices,
  deviceHint,
  isOn,
  rateChoices,
  rateHint,
  tokenPlaceholder,
} from "../../../src/app/ui/src/settings_texts.js";
import { drawSettings } from "../../../src/app/ui/src/settings_view.js";
import { fails } from "./fake_transport.js";
import { press } from "./key_press.js";
import { recordPage, settings } from "./record_page.js";
import { settle } from "./screen_page.js";
import { bound, templateText } from "./template_text.js";

const device = (more: Partial<InputDeviceDto>): InputDeviceDto => ({
  id: "hw:1",
  name: "USB Audio CODEC",
  direct: null,
  is_default: false,
  rates: [],
  ...more,
});

const DEVICES = [
  device({
    id: "default",
    name: "Default\nALSA default",
    is_default: true,
    rates: [44100, 48000],
  }),
  device({
    id: "hw:1",
    name: "USB Audio CODEC\nUSB",
    direct: true,
    rates: [48000, 96000],
  }),
  device({ id: "hw:2", name: "Line In", direct: false }),
];

const pairs = (choices: Array<{ value: string; text: string }>) =>
  choices.map((c) => `${c.value}=${c.text}`);

test("the device list: the default entry, one per device and a missing configured one", () => {
  assert.deepEqual(pairs(deviceChoices(settings(), DEVICES)), [
    "=the system default: Default",
    "default=Default (system default)",
    "hw:1=USB Audio CODEC · bit-exact",
    "hw:2=Line In · through the sound server",
  ]);
  assert.deepEqual(
    pairs(
      deviceChoices(settings({ input_device: "Studio Mic" }), DEVICES),
    ).slice(-1),
    ["Studio Mic=Studio Mic (not connected)"],
  );
  assert.deepEqual(
    pairs(deviceChoices(settings({ input_device: "Line In" }), DEVICES)).slice(
      1,
    ),
    [
      "default=Default (system default)",
      "hw:1=USB Audio CODEC · bit-exact",
      "Line In=Line In · through the sound server",
    ],
    "a device named by its name keeps that name as its value",
  );
  assert.deepEqual(pairs(deviceChoices(settings(), [])), [
    "=the system default",
  ]);
  assert.equal(
    deviceHint(DEVICES),
    "What to record from. A bit-exact device hands over the converter's samples untouched.",
  );
  assert.equal(deviceHint([DEVICES[2]!]), "What to record from");
});

test("the rates follow the configured device, else the defaults' rates", () => {
  const ALL_RATES = [
    "=96 kHz (default)",
    "44100=44.1 kHz",
    "48000=48 kHz",
    "88200=88.2 kHz",
    "96000=96 kHz",
    "176400=176.4 kHz",
    "192000=192 kHz",
  ];
  const cases: Array<[string, string[], string]> = [
    [
      "",
      ["=96 kHz (default)", "44100=44.1 kHz", "48000=48 kHz"],
      "The rates Default takes",
    ],
    [
      "hw:1",
      ["=96 kHz (default)", "48000=48 kHz", "96000=96 kHz"],
      "The rates USB Audio CODEC takes",
    ],
    ["hw:2", ALL_RATES, "The rates Line In takes"],
    ["gone", ALL_RATES, "Sample rate of recordings"],
  ];
  for (const [input_device, rates, hint] of cases) {
    const draft = settings({ input_device });
    assert.deepEqual(pairs(rateChoices(draft, DEVICES)), rates, input_device);
    assert.equal(rateHint(draft, DEVICES), hint, input_device);
  }
  assert.deepEqual(pairs(bitsChoices(settings())), [
    "=24-bit (default)",
    "24=24-bit",
    "16=16-bit (dithered from deeper samples)",
  ]);
});

test("switches and the format fall back to their defaults; the token field explains itself", () => {
  const wav = settings();
  wav.defaults.format = "wav";
  assert.equal(chosenFormat(wav), "wav");
  assert.equal(chosenFormat(settings({ format: "flac" })), "flac");
  const on = settings();
  on.defaults.normalize = "on";
  assert.equal(isOn(on, "normalize"), true);
  assert.equal(isOn({ ...on, normalize: "off" }, "normalize"), false);
  assert.equal(isOn(settings({ true_peak: "on" }), "true_peak"), true);
  assert.equal(
    tokenPlaceholder(settings({ token_set: true, token_hint: "****abcd" })),
    "set (****abcd); type to replace",
  );
  assert.equal(
    tokenPlaceholder(settings()),
    "from https://www.discogs.com/settings/developers",
  );
});

const handlers = { openLink: () => {}, dragOver: () => {} } as Handlers;
const state = (patch: Partial<PageState>): PageState => ({
  ...initialPageState(),
  ...patch,
});

test("the settings form shows every key with its default and hint", () => {
  const draft = settings({
    token_set: true,
    token_hint: "****abcd",
    token_from_env: true,
    snap_window_secs: "12.5",
  });
  const view = drawSettings(
    state({
      settings: { draft, devices: DEVICES },
      info: {
        version: "v",
        config_file: "/c/config.toml",
        cache_dir: "/k",
        notice: "",
      },
    }),
    handlers,
  );
  const text = templateText(view);
  for (const expected of [
    "General discogs-token forget it SONDREL_DISCOGS_TOKEN is set and overrides this.",
    "cache-ttl-hours Hours to keep Discogs answers (at most 6) · default 6",
    "snap-window-secs How far a cut may snap to a gap · default 10",
    "Write output-dir Where tracks are written · default next to the recording",
    "format FLAC WAV What tracks are written as · default flac",
    "loudness normalize the album to −1 dBFS measure the true peak between samples write 16-bit sources as 24-bit when a gain is applied What the write screen starts with · default off",
    "Recording input-device the system default: Default",
    "record-rate 96 kHz (default) 44.1 kHz 48 kHz The rates Default takes",
    "record-bits 24-bit (default) 24-bit 16-bit (dithered from deeper samples) 24-bit keeps everything the converter gives",
    "record-dir Where recordings are saved · default /home/u/Music",
    "Save ⏎ saves · Esc goes back",
    "Config file: /c/config.toml Cache: /k",
  ]) {
    assert.ok(text.includes(expected), `${expected}\n in ${text}`);
  }
  assert.ok(bound(view, ".value").includes("12.5"));
  assert.ok(
    bound(view, "placeholder").includes("set (****abcd); type to replace"),
  );
  // The two switches that follow normalize are disabled while it is off.
  assert.deepEqual(bound(view, "?disabled"), [false, true, true]);
  assert.equal(
    templateText(drawSettings(state({}), handlers)),
    "Loading settings…",
  );
});

test("opening Settings asks for the settings and devices together; a failed list is empty", async () => {
  const { page, transport } = recordPage({ screen: "files" });
  transport
    .answer("get_settings", () => settings({ token_set: true }))
    .answer("input_devices", fails("no sound system"));
  page.onKey(press(",", { code: "Comma", ctrlKey: true }));
  await settle();
  assert.deepEqual(transport.commands(), ["get_settings", "input_devices"]);
  assert.equal(page.state.screen, "settings");
  assert.deepEqual(page.state.settings?.devices, []);
  assert.equal(page.state.tokenSet, true);

  transport.answer("get_settings", fails("settings can't be read"));
  page.onKey(press(",", { code: "Comma", ctrlKey: true }));
  await settle();
  assert.deepEqual(page.state.status, {
    text: "settings can't be read",
    kind: "error",
  });
  assert.equal(
    page.state.settings?.draft?.token_set,
    true,
    "the earlier draft stays",
  );
});

test("edits go into the draft by name; Enter in a field saves it whole", async () => {
  const { page, transport } = recordPage({
    screen: "settings",
    settings: { draft: settings(), devices: [] },
  });
  const edit = (
    name: string,
    element: Partial<{
      type: string;
      checked: boolean;
      value: string;
      role: string;
    }>,
  ) =>
    (page.handlers["editSetting"] as (e: unknown) => void)({
      target: {
        name,
        type: "text",
        checked: false,
        value: "",
        ...element,
        getAttribute: (a: string) =>
          a === "role" ? (element.role ?? null) : null,
      },
    });
  edit("normalize", { type: "checkbox", checked: false, role: "switch" });
  edit("true_peak", { type: "checkbox", checked: true, role: "switch" });
  edit("clear_token", { type: "checkbox", checked: true });
  edit("format", { type: "radio", value: "wav" });
  edit("record_rate", { type: "select-one", value: "48000" });
  edit("snap_window_secs", { value: "12" });
  const draft = page.state.settings!.draft!;
  assert.deepEqual(
    [
      draft.normalize,
      draft.true_peak,
      draft.clear_token,
      draft.format,
      draft.record_rate,
      draft.snap_window_secs,
    ],
    ["off", "on", true, "wav", "48000", "12"],
  );
  const saved = settings({ snap_window_secs: "12", token_set: false });
  transport.answer("save_settings", () => saved);
  page.onKey(press("Enter", { targetTag: "INPUT" }));
  await settle();
  assert.deepEqual(transport.calls, [
    { command: "save_settings", args: { settings: draft } },
  ]);
  assert.equal(page.state.settings?.draft, saved);
  assert.deepEqual(
    [page.state.status, page.state.tokenSet],
    [{ text: "Saved.", kind: "note" }, false],
  );
});

test("a refused save keeps the edits and shows the text", async () => {
  const draft = settings({ min_confidence: "lots" });
  const { page, transport } = recordPage({
    screen: "settings",
    settings: { draft, devices: [] },
  });
  transport.answer(
    "save_settings",
    fails("min-confidence: invalid value for min-confidence: lots"),
  );
  page.onKey(press("Enter", { targetTag: "SELECT" }));
  await settle();
  assert.equal(page.state.settings?.draft, draft);
  assert.deepEqual(page.state.status, {
    text: "min-confidence: invalid value for min-confidence: lots",
    kind: "error",
  });
});
