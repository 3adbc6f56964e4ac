// The settings screen in the real window: the token's texts, switches and choice lists sending
// their values, a device that is not connected, rates in kHz, saving with Enter, and Settings
// opened from the record screen. The program's replies are scripted inside the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'selenium-webdriver';
import { usePage } from './real_page.mjs';
import { installRecorder, READY, recorderCalls } from './scripted_recorder.mjs';

const page = usePage();

const DEFAULTS = {
  output_dir: 'next to the recording',
  output_template: '{albumartist}/{year} - {album}/{discprefix}{track} {title}.{ext}',
  format: 'flac', normalize: 'off', true_peak: 'off', to_24_bit: 'off', cache_ttl_hours: '6',
  snap_window_secs: '10', min_confidence: '0.3', cut_lead_secs: '0',
  input_device: 'the system default', record_rate: '96000', record_bits: '24',
  record_dir: '/home/u/Music', record_rates: [44100, 48000, 88200, 96000, 176400, 192000],
};

function settings(more = {}) {
  return {
    discogs_token: '', token_set: false, token_hint: '', token_from_env: false, clear_token: false,
    output_dir: '', output_template: '', format: '', normalize: '', true_peak: '', to_24_bit: '',
    cache_ttl_hours: '', snap_window_secs: '', min_confidence: '', cut_lead_secs: '',
    input_device: '', record_rate: '', record_bits: '', record_dir: '', defaults: DEFAULTS,
    ...more,
  };
}

const DEVICES = [
  { id: 'alsa:default', name: 'Default\nALSA', direct: null, is_default: true, rates: [] },
  { id: 'alsa:testin', name: 'Test Line (Fake CODEC)', direct: null, is_default: false, rates: [44100, 48000, 88200, 96000, 176400, 192000] },
];

async function fresh(recorder) {
  await page.fresh();
  await installRecorder(page.driver, { ready: READY, devices: DEVICES, ...recorder });
}

async function openSettings() {
  await page.press(',', { code: 'Comma', ctrlKey: true });
  await page.waitFor('return !!document.querySelector("form[data-id=settings] #discogs_token")', 'the settings form');
}

const statusText = 'return document.querySelector(".footer .status").textContent.trim()';
const saved = () => page.js('return window.__recorder.log.filter((c) => c.name === "save_settings").map((c) => c.args.settings)');

test('the token field tells a stored token from none and from the environment', async () => {
  await fresh({ settings: settings({ token_set: true, token_hint: '****abcd', token_from_env: true }) });
  await openSettings();
  const token = () => page.js(`
    const field = document.getElementById('discogs_token');
    return [field.type, field.placeholder, !!document.querySelector('[name=clear_token]')];`);
  assert.deepEqual(await token(), ['password', 'set (****abcd); type to replace', true]);
  assert.match(await page.text('settings'), /forget it SONDREL_DISCOGS_TOKEN is set and overrides this\./);

  await page.js('window.__recorder.settings = arguments[0]', settings());
  await page.press('Escape');
  await openSettings();
  await page.waitFor('return !document.querySelector("[name=clear_token]")', 'the form without a token');
  assert.deepEqual(await token(), ['password', 'from https://www.discogs.com/settings/developers', false]);
  assert.doesNotMatch(await page.text('settings'), /SONDREL_DISCOGS_TOKEN/);
});

test('ticked boxes, choices and typed text go out whole with Enter, and "Saved." follows', async () => {
  await fresh({ settings: settings({ token_set: true, token_hint: '****abcd' }) });
  await openSettings();
  assert.equal(await page.js('return document.querySelector("[name=true_peak]").disabled'), true);
  await page.driver.findElement({ css: '[name=normalize]' }).click();
  await page.waitFor('return !document.querySelector("[name=true_peak]").disabled', 'true-peak enabled');
  await page.driver.findElement({ css: '[name=true_peak]' }).click();
  await page.driver.findElement({ css: '[name=clear_token]' }).click();
  await page.driver.findElement({ css: 'input[name=format][value=wav]' }).click();
  const snap = await page.driver.findElement({ css: '#snap_window_secs' });
  await snap.sendKeys('12.5', Key.ENTER);
  await page.waitFor(`${statusText} === "Saved."`, 'the save');
  const [sent] = await saved();
  assert.deepEqual(
    [sent.normalize, sent.true_peak, sent.to_24_bit, sent.clear_token, sent.format, sent.snap_window_secs, sent.discogs_token],
    ['on', 'on', '', true, 'wav', '12.5', ''],
  );
  assert.equal(sent.defaults.record_rate, '96000', 'the record goes back whole');
  assert.deepEqual(await page.status(), ['Saved.', 'status note']);
  assert.equal(await page.js('return !!document.querySelector("[data-id=settings]")'), true, 'the screen stays');
});

test('a configured device that is not connected shows as such; rates read in kHz', async () => {
  await fresh({ settings: settings({ input_device: 'Studio Mic' }) });
  await openSettings();
  const choices = (id) => page.js(`
    const select = document.getElementById(arguments[0]);
    return [[...select.options].map((o) => o.value + '=' + o.textContent.trim()), select.value];`, id);
  assert.deepEqual(await choices('input_device'), [[
    '=the system default: Default',
    'alsa:default=Default (system default)',
    'alsa:testin=Test Line (Fake CODEC)',
    'Studio Mic=Studio Mic (not connected)',
  ], 'Studio Mic']);
  assert.deepEqual((await choices('record_rate'))[0], [
    '=96 kHz (default)', '44100=44.1 kHz', '48000=48 kHz', '88200=88.2 kHz', '96000=96 kHz',
    '176400=176.4 kHz', '192000=192 kHz',
  ]);
  assert.match(await page.text('settings'), /Sample rate of recordings/);

  await page.driver.findElement({ css: '#input_device option[value="alsa:testin"]' }).click();
  await page.waitFor('return document.querySelector("[data-id=settings]").textContent.includes("The rates Test Line (Fake CODEC) takes")', 'the device chosen');
  await page.driver.findElement({ css: '#record_rate option[value="44100"]' }).click();
  await page.press('Enter', {});
  await page.waitFor(`${statusText} === "Saved."`, 'the save');
  const [sent] = await saved();
  assert.deepEqual([sent.input_device, sent.record_rate], ['alsa:testin', '44100']);
});

test('Settings from the ready record screen closes the input; Esc gets it ready again', async () => {
  await fresh({ settings: settings() });
  await page.press('r', { code: 'KeyR', ctrlKey: true });
  await page.waitFor('return !!document.querySelector("#text")', 'the release form');
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=release-line]")', 'the release');
  await page.press('Enter');
  await page.waitFor('return !!document.querySelector("[data-id=ready]")', 'the ready panel');
  await openSettings();
  const asked = () => page.js('return window.__recorder.log.map((c) => c.name).filter((n) => n.startsWith("record_ready") || n === "record_close")');
  assert.deepEqual(await asked(), ['record_ready', 'record_close']);
  await page.press('Escape');
  await page.waitFor('return !!document.querySelector("[data-id=ready]")', 'the ready panel again');
  assert.deepEqual(await asked(), ['record_ready', 'record_close', 'record_ready']);
  assert.equal((await recorderCalls(page.driver, 'record_close')).length, 1);
});
