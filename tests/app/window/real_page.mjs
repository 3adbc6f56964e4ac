// The shipped program's page in the real window, driven through WebKitWebDriver, and the steps the
// page tests share: reloading it over the scripted program, waiting for a status, walking from the
// files screen to the review.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import {
  programBinary as testProgramBinary, removeFolder, scratchFolder, startSession,
} from './harness.mjs';
import { installScriptedProgram } from './scripted_program.mjs';
import { makeSides } from './sides.mjs';

export const programBinary = process.env.SONDREL_APP;
if (!programBinary) throw new Error('SONDREL_APP names the program whose page is tested');

const drawn = 'return !!document.querySelector("[data-id=header]")';

/**
 * A session on the program's window with the page helpers; `binary` (the shipped program unless
 * given), `env` and `home` as startSession takes them. Stop it with stop({ keepHome }).
 */
export async function startPage({ binary = programBinary, ...options } = {}) {
  const session = await startSession({ ...options, binary, ready: drawn });
  return { ...session, ...pageHelpers(session.driver) };
}

/**
 * One page for all the tests of a file: started before the first, stopped after the last. The
 * object answered is filled in when the page starts.
 */
export function usePage(options = {}) {
  const page = {};
  before(async () => {
    Object.assign(page, await startPage(options));
  });
  after(async () => {
    await page.stop?.();
  });
  return page;
}

/**
 * Runs `body(page, { folder, sides, uris })` on a page of the test program (the shipped commands
 * over fakes, `env` added to its environment) with a scratch folder holding the two sides of
 * release 4242 (also as file URIs), in a home whose music folder takes recordings. The folder is
 * where the test program's holds wait.
 */
export async function withTestProgram(env, body) {
  const folder = scratchFolder('program');
  const sides = makeSides(folder);
  const home = scratchFolder('home');
  mkdirSync(join(home, 'Music'));
  mkdirSync(join(home, 'config'));
  writeFileSync(join(home, 'config', 'user-dirs.dirs'), 'XDG_MUSIC_DIR="$HOME/Music"\n');
  const page = await startPage({ binary: testProgramBinary, home, env: { SONDREL_TEST_HOLD_DIR: folder, ...env } });
  try {
    await page.wakeFrames();
    await body(page, { folder, sides, uris: sides.map((path) => pathToFileURL(path).href) });
  } finally {
    await page.stop();
    removeFolder(folder);
  }
}

export function pageHelpers(driver) {
  const js = (script, ...args) => driver.executeScript(script, ...args);
  const waitFor = (script, what, ms = 15000) => driver.wait(() => js(script), ms, `waiting for ${what}`);
  const press = (key, more = {}) =>
    js('window.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true, cancelable: true, ...arguments[1] }))', key, more);
  const status = () => js('const s = document.querySelector(".footer .status"); return [s.textContent.trim(), s.className]');
  const shows = (id) => `return !!document.querySelector('[data-id="${id}"]')`;
  /** Ctrl+O: the files screen with the chosen files. */
  const openFiles = async () => {
    await press('o', { code: 'KeyO', ctrlKey: true });
    await waitFor(shows('files'), 'the files');
  };
  /** Enter on the files screen: the release form. */
  const toReleaseForm = async () => {
    await press('Enter');
    await waitFor('return !!document.querySelector("#text")', 'the release form');
  };
  /** Enter on the release form: the release found, ready to analyze. */
  const toFound = async () => {
    await press('Enter');
    await waitFor('return document.querySelector("[data-id=legend]").textContent.includes("analyze")', 'the release');
  };
  return {
    js,
    /** Waits until the script answers something true. */
    waitFor,
    /** A key-down event as the window's listener receives it. */
    press,
    /** Real key presses, one after the other; [modifier, key] holds the modifier down. */
    async keys(...sequence) {
      for (const step of sequence) {
        const chain = driver.actions();
        if (Array.isArray(step)) chain.keyDown(step[0]).sendKeys(step[1]).keyUp(step[0]);
        else chain.sendKeys(step);
        await chain.perform();
      }
    },
    /** An element's text with its blanks run together; "" when it is absent. */
    text: (id) => js(`return (document.querySelector('[data-id="${id}"]')?.textContent ?? '').replace(/\\s+/g, ' ').trim()`),
    /** The status line: [text, its classes]. */
    status,
    /** Waits for the status line to read `text`; fails naming what it reads instead. */
    async statusIs(text) {
      try {
        await waitFor(`return document.querySelector(".footer .status").textContent.trim() === ${JSON.stringify(text)}`, `the status "${text}"`);
      } catch (failure) {
        assert.fail(`${failure.message}; the status reads "${(await status())[0]}"`);
      }
    },
    /** A script that answers whether the element with that data-id is drawn. */
    shows,
    /** Adds a style rule to the page. */
    style: (css) => js('const s = document.createElement("style"); s.textContent = arguments[0]; document.head.append(s);', css),
    /** Reloads the page and puts the scripted program (with `config`) in place of the program. */
    async fresh(config = {}) {
      await driver.navigate().refresh();
      await waitFor(drawn, 'the page');
      await installScriptedProgram(driver, config);
    },
    openFiles,
    toReleaseForm,
    toFound,
    /** From a fresh page over the scripted program, through the files and the release, to the review. */
    async toReview() {
      await openFiles();
      await toReleaseForm();
      await toFound();
      await press('Enter');
      await waitFor(shows('wave-canvas'), 'the review');
    },
    /**
     * Answers the file dialog with these paths and leaves every other call to the program: the
     * native dialog can't be driven.
     */
    scriptDialog: (paths) => js(`
      const paths = arguments[0];
      const realFetch = window.fetch.bind(window);
      window.fetch = (url, init) => String(url) === '/ipc/plugin%3Adialog%7Copen'
        ? Promise.resolve(new Response(JSON.stringify(paths), { headers: { 'Content-Type': 'application/json' } }))
        : realFetch(url, init);`, paths),
    /**
     * Under Xvfb the view may run no animation frames, so draw nothing new, until an input event:
     * moves the pointer across the window, as a user's would, until a frame comes.
     */
    async wakeFrames() {
      for (let i = 0; i < 20; i += 1) {
        await driver.actions().move({ x: 100 + (i % 2) * 10, y: 100 }).perform();
        const framed = await driver.executeAsyncScript(`
          const done = arguments[0];
          requestAnimationFrame(() => done(true));
          setTimeout(() => done(false), 500);`);
        if (framed) return;
      }
      throw new Error('the view runs no animation frames');
    },
    /** Starts counting the page's drawings (batches of changes under #app). */
    watchDrawings: () => js(`
      window.__drawings?.watch.disconnect();
      const counter = { count: 0, watch: new MutationObserver(() => { counter.count += 1; }) };
      counter.watch.observe(document.getElementById('app'), { subtree: true, childList: true, characterData: true, attributes: true });
      window.__drawings = counter;`),
    /** The drawings counted since watchDrawings. */
    drawingsSeen: () => js('return window.__drawings.count'),
    /**
     * Runs `script` in the page and counts the page's drawings (batches of changes under #app)
     * until `settleMs` later.
     */
    drawings: (script, settleMs = 500) => driver.executeAsyncScript(`
      const [settle, done] = arguments;
      let count = 0;
      const watch = new MutationObserver(() => { count += 1; });
      watch.observe(document.getElementById('app'), { subtree: true, childList: true, characterData: true, attributes: true });
      {
        ${script}
      }
      setTimeout(() => { watch.disconnect(); done(count); }, settle);`, settleMs),
  };
}
