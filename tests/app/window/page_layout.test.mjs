// Where things stand in the real window, measured from the laid-out page with the program's replies
// scripted inside it: the files screen's Settings button, the review table's marks and columns, and
// the keys of the mapping view's hint.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { usePage } from './real_page.mjs';

const page = usePage();

/** [left, right] of the first element the selector finds, in CSS pixels. */
const edges = (selector) => page.js(`const box = document.querySelector(arguments[0]).getBoundingClientRect();
  return [box.left, box.right];`, selector);

test('the Settings button ends the row of buttons, with recordings chosen and without', async () => {
  await page.fresh();
  for (const when of ['without recordings', 'with recordings']) {
    if (when === 'with recordings') await page.openFiles();
    const [, rowRight] = await edges('.buttons');
    const [, settingsRight] = await edges('[data-id=settings]');
    assert.ok(Math.abs(rowRight - settingsRight) < 1, `${when}: the row ends at ${rowRight}, the button at ${settingsRight}`);
    const [, clearOrRecordRight] = await edges(when === 'with recordings' ? '[data-id=clear]' : '[data-id=record]');
    assert.ok(settingsRight - clearOrRecordRight > 100, `${when}: the spacer stands between`);
  }
});

/** A review whose current side has three rows, marked as given; the selection on the first. */
async function reviewWithMarks(marks) {
  const row = (i) => ({
    pos: `A${i + 1}`, title: `Track ${i + 1}`, start_frame: 2000 + 10000 * i, length_frames: 10000,
    listed_secs: 10, confidence: 90, mark: marks[i], extra: false, selected: i === 0, at_end: false,
  });
  await page.fresh({ side: { tracks: [0, 1, 2].map(row), track_count: 3 } });
  await page.toReview();
  return page.js(`
    const cells = (n) => [...document.querySelectorAll('[data-id=tracks] tbody tr')].map((tr) => tr.children[n]);
    const left = (cell) => cell.getBoundingClientRect().left;
    return {
      signs: cells(0).map((cell) => cell.textContent),
      signLefts: cells(0).map(left),
      posLefts: cells(1).map(left),
      textLeft: left(document.querySelector('[data-id=header] span')),
    };`);
}

test('the review table keeps its marks inside the margin and its columns in place when a mark appears', async () => {
  const plain = await reviewWithMarks(['', '', '']);
  const marked = await reviewWithMarks(['*', '!', '*']);
  assert.deepEqual(plain.signs, ['> ', '  ', '  ']);
  assert.deepEqual(marked.signs, ['>*', ' !', ' *']);
  // The signs start where the header's text starts, one character in from the window's edge.
  for (const layout of [plain, marked]) {
    for (const left of layout.signLefts) assert.ok(Math.abs(left - layout.textLeft) < 1, `${left} against ${layout.textLeft}`);
  }
  assert.ok(plain.textLeft > 5, 'the header text is inset');
  assert.deepEqual(marked.posLefts, plain.posLefts);
});

test('the mapping view\'s hint draws its keys in caps and the comma after "mark" as text', async () => {
  await page.fresh({ view: { mode: 'mapping', mapping: { cursor: 0, marked: null } } });
  await page.toReview();
  await page.waitFor(page.shows('mapping'), 'the mapping view');
  assert.deepEqual(await page.js(`const legend = document.querySelector('[data-id=legend]');
    return [legend.textContent, [...legend.querySelectorAll('kbd')].map((k) => k.textContent)]`),
  ['↑↓ choose · ⏎ mark, then ⏎ on another to swap · Esc done', ['↑↓', '⏎', 'Esc']]);
});
