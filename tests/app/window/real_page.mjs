// The shipped program's page in the real window, driven through WebKitWebDriver, and the steps the
// page tests share: reloading it over the scripted program, waiting for a status, walking from the
// files screen to the review.
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './harness.mjs';
import { installScriptedProgram } from './scripted_program.mjs';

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
