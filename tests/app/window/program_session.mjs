// The test program (fake input, fake Discogs with release 4242) in the real window, with its own
// settings, recordings and output folders, and the input's log of openings and closings.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import assert from 'node:assert/strict';
import { pageReady, programBinary, startSession } from './harness.mjs';
import { pageHelpers } from './real_page.mjs';

/**
 * `settings` are config.toml lines beside the recordings and output folders; `env` adds to the
 * program's environment.
 */
export async function startProgram({ settings = [], env = {} } = {}) {
  const base = process.env.SONDREL_TEST_TMP || tmpdir();
  mkdirSync(base, { recursive: true });
  const scratch = mkdtempSync(join(base, 'program-'));
  const folders = {
    config: join(scratch, 'config'),
    recordings: join(scratch, 'recordings'),
    out: join(scratch, 'out'),
    inputLog: join(scratch, 'input.log'),
  };
  for (const folder of [folders.config, folders.recordings]) mkdirSync(folder);
  writeFileSync(join(folders.config, 'config.toml'), [
    `record-dir = ${JSON.stringify(folders.recordings)}`,
    `output-dir = ${JSON.stringify(folders.out)}`,
    ...settings,
    '',
  ].join('\n'));
  const session = await startSession({
    binary: programBinary,
    ready: pageReady,
    env: {
      SONDREL_CONFIG_DIR: folders.config,
      SONDREL_CACHE_DIR: join(scratch, 'cache'),
      SONDREL_TEST_INPUT_LOG: folders.inputLog,
      ...env,
    },
  });
  const page = pageHelpers(session.driver);
  return {
    ...page,
    ...folders,
    driver: session.driver,
    /** The input's openings and closings so far: "open" and "close", in order. */
    inputLog: () => (existsSync(folders.inputLog) ? readFileSync(folders.inputLog, 'utf8').split('\n').filter(Boolean) : []),
    /** Waits as waitFor does; a timeout names the status line and the screen. */
    async until(script, what, ms) {
      try {
        await page.waitFor(script, what, ms);
      } catch (failure) {
        const [status] = await page.status();
        const screen = await page.text('screen');
        assert.fail(`${failure.message}; the status reads "${status}"; the screen: ${screen.slice(0, 300)}`);
      }
    },
    async stop() {
      await session.stop();
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

export const shows = (id) => `return !!document.querySelector('[data-id="${id}"]')`;
export const statusText = 'return document.querySelector(".footer .status").textContent.trim()';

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
  await page.until(shows('release-line'), 'the release', 30000);
}
