// Files dragged onto the window reach the page as paths through its drag-and-drop events. Each
// drag gets a window of its own: GTK accepts only the first synthetic drag a window receives, with
// or without the window's own handling of drops.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { dragOnto, startSession } from './harness.mjs';

const uris = ['file:///music/side%20a.wav', 'file:///music/side-b.AIFF'];
const paths = ['/music/side a.wav', '/music/side-b.AIFF'];

async function drag(session, mode) {
  await session.driver.executeScript('window.fixture.events = []');
  dragOnto(session.display, mode, uris);
  await sleep(300);
  const events = await session.driver.executeScript('return window.fixture.events');
  // Consecutive "over" events are one hover as far as the page is concerned.
  return events.filter((e, i) => !(e.event === 'over' && events[i - 1]?.event === 'over'));
}

test('a drop gives enter, over and drop with the paths, and no leave', async () => {
  const session = await startSession();
  try {
    const events = await drag(session, 'drop');
    assert.deepEqual(events.map((e) => e.event), ['enter', 'over', 'drop']);
    assert.deepEqual(events[0].payload.paths, paths);
    assert.deepEqual(events[2].payload.paths, paths);
    assert.deepEqual(Object.keys(events[1].payload), ['position']);
    assert.equal(await session.driver.executeScript('return window.location.href'), 'sondrel://localhost/index.html');
  } finally {
    await session.stop();
  }
});

test('a drag that leaves again gives enter, over and leave', async () => {
  const session = await startSession();
  try {
    const events = await drag(session, 'leave');
    assert.deepEqual(events.map((e) => e.event), ['enter', 'over', 'leave']);
    assert.equal(events[2].payload, null);
  } finally {
    await session.stop();
  }
});
