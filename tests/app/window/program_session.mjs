// The test program (fake input, fake Discogs with release 4242) in the real window, with its own
// settings, recordings and output folders, and the input's log of openings and closings.
import { after } from 'node:test';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { programBinary, removeFolder, scratchFolder } from './harness.mjs';
import { usePage } from './real_page.mjs';

/**
 * One program for all the tests of a file, as usePage starts it: `settings` are config.toml lines
 * beside the recordings and output folders, `env` adds to the program's environment.
 */
export function useProgram({ settings = [], env = {} } = {}) {
  const scratch = scratchFolder('program');
  const folders = {
    recordings: join(scratch, 'recordings'),
    out: join(scratch, 'out'),
    inputLog: join(scratch, 'input.log'),
  };
  const config = join(scratch, 'config');
  for (const folder of [config, folders.recordings, folders.out]) mkdirSync(folder);
  writeFileSync(join(config, 'config.toml'), [
    `record-dir = ${JSON.stringify(folders.recordings)}`,
    `output-dir = ${JSON.stringify(folders.out)}`,
    ...settings,
    '',
  ].join('\n'));
  const page = usePage({
    binary: programBinary,
    env: {
      SONDREL_CONFIG_DIR: config,
      SONDREL_CACHE_DIR: join(scratch, 'cache'),
      SONDREL_TEST_INPUT_LOG: folders.inputLog,
      ...env,
    },
  });
  after(() => removeFolder(scratch));
  return Object.assign(page, folders, {
    /** The input's openings and closings so far: "open" and "close", in order. */
    inputLog: () => (existsSync(folders.inputLog) ? readFileSync(folders.inputLog, 'utf8').split('\n').filter(Boolean) : []),
    until: untilOn(page),
  });
}

/** Waits as the page's waitFor does; a timeout names the status line and the screen. */
export function untilOn(page) {
  return async (script, what, ms) => {
    try {
      await page.waitFor(script, what, ms);
    } catch (failure) {
      const [status] = await page.status();
      const screen = await page.text('screen');
      assert.fail(`${failure.message}; the status reads "${status}"; the screen: ${screen.slice(0, 300)}`);
    }
  };
}

export const statusText = 'return document.querySelector(".footer .status").textContent.trim()';

/** Keeps every text the status line shows, in order, in window.__statuses. */
export const watchStatus = `
  window.__statuses = [];
  const keep = () => {
    const text = document.querySelector('.footer .status')?.textContent.trim() ?? '';
    if (text !== window.__statuses.at(-1)) window.__statuses.push(text);
  };
  new MutationObserver(keep).observe(document.body, { subtree: true, childList: true, characterData: true });`;

/** From the files screen to release 4242 found for recording. */
export async function findForRecording(page) {
  await page.press('r', { code: 'KeyR', ctrlKey: true });
  await page.until('return !!document.querySelector("#kind")', 'the release form');
  await page.js(`
    const kind = document.querySelector('#kind');
    kind.value = 'release';
    kind.dispatchEvent(new Event('change'));`);
  await page.until('return !!document.querySelector("#text")', 'the ID field');
  await page.js(`
    const text = document.querySelector('#text');
    text.value = '4242';
    text.dispatchEvent(new Event('input'));`);
  await page.press('Enter');
  await page.until(page.shows('release-line'), 'the release', 30000);
}
