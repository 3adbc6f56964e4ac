// The recording road over the program's own input opener and scripted devices: no default input,
// then a device another program holds, then one taken for exclusive use. What the record screen
// says about them is true of this system (ALSA's devices, the sound server, the system's mixer),
// word for word, and names no other system.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { findForRecording, statusText, useProgram } from './program_session.mjs';

const page = useProgram({ env: { SONDREL_TEST_DEVICES: '1' } });

const HELD_NOTE = "Line (USB CODEC) is in use by another program (or the sound server holds it), so it "
  + "records through the system's mixer. USB CODEC runs its input and output at one rate, and the system "
  + 'has Speakers (USB CODEC) at 44.1 kHz and Line (USB CODEC) at 48 kHz: set both to 96 kHz (in the sound '
  + "server's settings, such as PipeWire's default.clock.rate). Line (USB CODEC) can't record at 96 kHz; "
  + 'recording at 48 kHz';
const SHARED_ADVICE = "For a bit-exact recording, set this input's level to 100 and turn off any effects on "
  + "it, and set the sound server's rate to the rate you record at (or pick the input's hw: device in "
  + 'Settings).';
const EXCLUSIVE_ADVICE = "Sondrel has this input to itself (its ALSA hw device, opened directly), so the "
  + "system's mixer and its effects are left out and the samples arrive as the converter made them. "
  + "Other programs can't use it until you leave this screen. Keep its capture level at 100 in "
  + 'alsamixer, as some devices apply it.';

const otherSystem = 'return (document.body.textContent.match(/Windows|Sound settings|WASAPI/g) ?? []).join(", ")';

/** An element's whole text, blanks run together. */
const textOf = (id) => page.text(id);

/** Settings from the record screen: the device chosen, saved with ⏎, and Esc back to the ready panel. */
async function recordFrom(device) {
  await page.press(',', { code: 'Comma', ctrlKey: true });
  await page.until(`return !!document.querySelector('#input_device option[value="${device}"]')`, 'the device list', 30000);
  await page.js(`
    const list = document.querySelector('#input_device');
    list.value = arguments[0];
    list.dispatchEvent(new Event('change', { bubbles: true }));`, device);
  await page.press('Enter');
  await page.until(`${statusText} === "Saved."`, 'Saved.');
  await page.press('Escape');
  await page.until(page.shows('ready'), 'the ready panel', 30000);
}

test('without a default input the road ends at "no input device", told as on this system', async () => {
  await findForRecording(page);
  await page.press('Enter');
  await page.until(page.shows('record-error'), 'the failure', 30000);
  assert.equal(await textOf('record-error'), 'no input device found: plug one in, or pick one in Settings');
  assert.match(await textOf('screen'),
    /Change the input device or the recordings folder in Settings \(Ctrl\+,\), then press ⏎ to try again\.$/);
  assert.equal(await textOf('legend'), '⏎ try again · Esc back · Ctrl+, settings');
  assert.equal(await page.js(otherSystem), '');
});

test('a device the sound server holds records through the system\'s mixer, with the rate to set', async () => {
  await recordFrom('alsa:hw:CARD=CODEC,DEV=0');
  assert.equal(await textOf('device'), 'Line (USB CODEC)');
  assert.equal(await textOf('format-note'), HELD_NOTE);
  assert.equal(await textOf('advice'), SHARED_ADVICE);
  assert.equal(await page.js(otherSystem), '');
});

test('a device taken for exclusive use says so in ALSA\'s terms', async () => {
  await recordFrom('alsa:hw:CARD=Audio,DEV=0');
  assert.equal(await textOf('device'), 'Mic (USB Audio)');
  assert.equal(await textOf('format'), '24-bit / 96 kHz stereo WAV');
  assert.equal(await page.js(page.shows('format-note')), false);
  assert.equal(await textOf('advice'), EXCLUSIVE_ADVICE);
  assert.equal(await page.js(otherSystem), '');
  await page.press('Escape');
  await page.until(page.shows('release-line'), 'the release');
});
