// The page's calls through the window: commands, raw bytes, progress channels and the window's
// own calls.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { invoke, startSession } from './harness.mjs';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

test('the header shows the version that app_info answers', async () => {
  const text = await session.driver.executeScript(
    'return document.querySelector(\'[data-id="version"]\').textContent');
  assert.equal(text, '0.4.0 (7a1c89d)');
});

test('an unknown command is answered by the window', async () => {
  assert.deepEqual(await invoke(session.driver, 'foo'), { ok: false, error: 'Command foo not found' });
});

test('shell calls other than the four the page needs are refused', async () => {
  for (const name of ['plugin:window|set_title', 'plugin:dialog|save', 'plugin:dialog|message', 'plugin:shell|execute']) {
    assert.deepEqual(await invoke(session.driver, name, { title: 'x' }), { ok: false, error: `${name} not allowed` });
  }
});

test('only https:// links reach the opener', async () => {
  const refused = [];
  for (const url of ['http://example.org/', 'mailto:someone@example.org', 'file:///etc/passwd', 'HTTPS://example.org/']) {
    refused.push(await invoke(session.driver, 'plugin:opener|open_url', { url }));
  }
  assert.deepEqual(refused.map((r) => r.error), [
    'Not allowed to open url http://example.org/',
    'Not allowed to open url mailto:someone@example.org',
    'Not allowed to open url file:///etc/passwd',
    'Not allowed to open url HTTPS://example.org/',
  ]);
  assert.deepEqual(await invoke(session.driver, 'plugin:opener|open_url', { url: 'https://www.discogs.com/release/1' }), { ok: true, value: null });
  assert.deepEqual(await invoke(session.driver, 'opened_urls'), { ok: true, value: ['https://www.discogs.com/release/1'] });
});

test('1 MiB of raw bytes travels both ways unchanged', async () => {
  const result = await session.driver.executeAsyncScript(`
    const done = arguments[0];
    const sent = new Uint8Array(1 << 20);
    for (let i = 0; i < sent.length; i += 1) sent[i] = (i * 7919 + (i >> 11)) & 0xff;
    window.__sondrel.invoke('echo_bytes', sent).then((answer) => {
      const got = new Uint8Array(answer);
      let same = got.length === sent.length;
      for (let i = 0; same && i < got.length; i += 1) same = got[i] === sent[i];
      done({ isBuffer: answer instanceof ArrayBuffer, length: got.length, same });
    }, (error) => done({ error: String(error) }));`);
  assert.deepEqual(result, { isBuffer: true, length: 1 << 20, same: true });
});

test('a call over 64 MiB is refused with 413 and the window goes on answering', async () => {
  const result = await session.driver.executeAsyncScript(`
    const done = arguments[0];
    const body = new Uint8Array(64 * 1024 * 1024 + 1);
    fetch('/ipc/echo_bytes', {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream' },
      body,
    }).then(async (response) => done({ status: response.status, text: await response.text() }),
      (error) => done({ error: String(error) }));`);
  assert.deepEqual(result, { status: 413, text: '"the call\'s arguments are too large"' });
  assert.deepEqual(await invoke(session.driver, 'foo'), { ok: false, error: 'Command foo not found' });
});

test('progress messages arrive in order before the answer', async () => {
  const result = await session.driver.executeAsyncScript(`
    const done = arguments[0];
    const seen = [];
    const progress = new window.__sondrel.Channel((message) => seen.push(message.done));
    window.__sondrel.invoke('progress_demo', { progress, count: 500 }).then(
      (answer) => done({ answer, seen }), (error) => done({ error: String(error) }));`);
  assert.deepEqual(result.answer, { sent: 500 });
  assert.deepEqual(result.seen, Array.from({ length: 500 }, (_, i) => i));
});

test('a channel reference that is not one is refused', async () => {
  assert.deepEqual(await invoke(session.driver, 'progress_demo', { progress: 'channel 1', count: 1 }),
    { ok: false, error: 'invalid args `progress` for command `progress_demo`: invalid channel string' });
  assert.deepEqual(await invoke(session.driver, 'progress_demo', { progress: '__CHANNEL__:x', count: 1 }),
    { ok: false, error: 'invalid args `progress` for command `progress_demo`: invalid channel ID' });
});

test('a long command leaves the window free to answer its own calls', async () => {
  const order = await session.driver.executeAsyncScript(`
    const done = arguments[0];
    const order = [];
    const slow = window.__sondrel.invoke('sleep_ms', { ms: 1500 }).then(() => order.push('slow'));
    const zoom = window.__sondrel.invoke('plugin:webview|set_webview_zoom', { label: 'main', value: 1.25 })
      .then(() => order.push('zoom'));
    Promise.all([slow, zoom]).then(() => done(order));`);
  assert.deepEqual(order, ['zoom', 'slow']);
});

test('the page zoom reaches the view', async () => {
  const width = async () => session.driver.executeScript('return window.innerWidth');
  await invoke(session.driver, 'plugin:webview|set_webview_zoom', { label: 'main', value: 1 });
  const plain = await width();
  await invoke(session.driver, 'plugin:webview|set_webview_zoom', { label: 'main', value: 2 });
  assert.equal(await width(), plain / 2);
  await invoke(session.driver, 'plugin:webview|set_webview_zoom', { label: 'main', value: 1 });
  assert.equal(await width(), plain);
  assert.deepEqual(await invoke(session.driver, 'plugin:webview|set_webview_zoom', { label: 'other', value: 2 }),
    { ok: false, error: 'webview not found' });
});

test('the file dialog opens with the title the page gives', async () => {
  await session.driver.executeScript(`window.__sondrel.invoke('plugin:dialog|open', { options: {
    multiple: true, title: 'Open recordings',
    filters: [{ name: 'Recordings', extensions: ['wav', 'aif', 'aiff', 'aifc'] }] } });`);
  let tree = '';
  for (let i = 0; i < 200 && !tree.includes('"Open recordings"'); i += 1) {
    await sleep(25);
    tree = execFileSync('xwininfo', ['-root', '-tree'], { env: { ...process.env, DISPLAY: session.display }, encoding: 'utf8' });
  }
  assert.match(tree, /"Open recordings"/);
});
