// The road through the program's own page from two sox-made sides to their review, as a user
// walks it: the files chosen, read, release 4242 found on the fake Discogs server and analyzed.
// Only the desktop's file chooser is answered inside the page; every command goes to the program.
import { after, before } from 'node:test';
import { Key } from 'selenium-webdriver';
import { makeAlbum } from './album.mjs';
import { removeFolder, scratchFolder } from './harness.mjs';

// Release 4242 lists A1 0:24, A2 0:15, B1 0:23, B2 0:18, each with the pause after it; these sides
// play those tracks between 3-second pauses.
export function makeRelease4242Album(folder) {
  return makeAlbum(folder, { played: [[21, 12], [20, 15]] });
}

/**
 * Those sides in a scratch folder named after `prefix`, for all the tests of a file: made before
 * the first, removed after the last. The object answered gets `folder` and `sides` when made.
 */
export function useRelease4242Album(prefix) {
  const album = {};
  before(() => {
    album.folder = scratchFolder(prefix);
    album.sides = makeRelease4242Album(album.folder);
  });
  after(() => {
    if (album.folder) removeFolder(album.folder);
  });
  return album;
}

// The file chooser is the desktop's own window, which a test can't drive: answer it in the page.
function answerFileChooser(page, paths) {
  return page.js(`
    const paths = arguments[0];
    const chooser = '/ipc/' + encodeURIComponent('plugin:dialog|open');
    const fetchFromProgram = window.fetch;
    window.fetch = (url, init) => String(url) === chooser
      ? Promise.resolve(new Response(JSON.stringify(paths), { headers: { 'Content-Type': 'application/json' } }))
      : fetchFromProgram(url, init);`, paths);
}

/** From the files screen to the review of the sides (a page of real_page.mjs's pageHelpers). */
export async function openAlbumReview(page, paths) {
  // A loaded machine can take a while over the analysis; a step that fails says where it stood.
  const step = async (script, what) => {
    try {
      await page.waitFor(script, what, 30000);
    } catch (failure) {
      const [status] = await page.status();
      const screen = await page.js('return document.querySelector("[data-id=screen]")?.innerText ?? ""');
      throw new Error(`${failure.message}; the status reads "${status}", the screen "${screen.slice(0, 300)}"`);
    }
  };
  await answerFileChooser(page, paths);
  await page.press('o', { code: 'KeyO', ctrlKey: true });
  await step('return document.querySelector("[data-id=files]")?.textContent.includes("side-b.wav")', 'the files');
  await page.press('Enter');
  await step('return !!document.querySelector("[data-id=source] #text")', 'the release form');
  await page.js(`
    const kind = document.querySelector('#kind');
    kind.value = 'release';
    kind.dispatchEvent(new Event('change', { bubbles: true }));`);
  await (await page.driver.findElement({ css: '#text' })).sendKeys('4242', Key.ENTER);
  await step('return document.querySelector("[data-id=legend]").textContent.includes("analyze")', 'the release');
  await page.press('Enter');
  await step(page.shows('wave-canvas'), 'the review');
}
