// The page as the window serves it, and the guard around it: the policy, the origin, navigation.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { createServer } from 'node:http';
import { setTimeout as sleep } from 'node:timers/promises';
import { fetchFromPage, startSession } from './harness.mjs';

const pageFolder = new URL('./page/', import.meta.url);
const policy = "default-src 'self'; connect-src 'self' ipc: http://ipc.localhost; img-src 'self' data:; style-src 'self' 'unsafe-inline'";

let session;
let server;
let serverHits = 0;
let serverUrl;
before(async () => {
  server = createServer((request, response) => { serverHits += 1; response.end('reached'); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/`;
  session = await startSession();
});
after(async () => {
  await session?.stop();
  server?.close();
});

test('every page file is served byte-identical with its type and the policy', async () => {
  const types = { html: 'text/html; charset=utf-8', js: 'text/javascript; charset=utf-8', css: 'text/css; charset=utf-8', txt: 'text/plain; charset=utf-8' };
  const names = readdirSync(pageFolder);
  assert.ok(names.includes('THIRD-PARTY-LICENSES-JS.txt'));
  for (const name of names) {
    const answer = await fetchFromPage(session.driver, `/${name}`);
    assert.equal(answer.status, 200, name);
    assert.equal(answer.type, types[name.split('.').pop()], name);
    assert.equal(answer.policy, policy, name);
    assert.equal(Buffer.from(answer.base64, 'base64').compare(readFileSync(new URL(name, pageFolder))), 0, name);
  }
});

test('an unknown path answers 404 with a type', async () => {
  for (const path of ['/missing.js', '/', '/index.html/', '/ipc/app_info']) {
    const answer = await fetchFromPage(session.driver, path);
    assert.equal(answer.status, 404, path);
    assert.equal(answer.type, 'text/plain; charset=utf-8', path);
  }
});

test('the policy blocks the inline script but not the page script', async () => {
  assert.deepEqual(await session.driver.executeScript('return [window.inlineScriptRan === undefined, window.fixture.version]'),
    [true, '0.4.0 (7a1c89d)']);
});

test('a fetch to another origin is blocked', async () => {
  const answer = await session.driver.executeAsyncScript(`
    const [url, done] = arguments;
    let violated = null;
    document.addEventListener('securitypolicyviolation', (event) => { violated = event.effectiveDirective; });
    fetch(url).then(() => done('fetched'), () => setTimeout(() => done(violated), 100));`, serverUrl);
  assert.equal(answer, 'connect-src');
  assert.equal(serverHits, 0);
});

test('navigating away from the page is refused', async () => {
  await session.driver.executeScript('window.location.href = arguments[0]', serverUrl);
  await sleep(500);
  await session.driver.executeScript('const a = document.createElement("a"); a.href = arguments[0]; document.body.append(a); a.click();', `${serverUrl}link`);
  await sleep(500);
  assert.equal(await session.driver.executeScript('return window.location.href'), 'sondrel://localhost/index.html');
  assert.equal(serverHits, 0);
});

test('the page cannot open a new window', async () => {
  const opened = await session.driver.executeScript('return window.open(arguments[0]) === null', serverUrl);
  assert.equal(opened, true);
  await sleep(300);
  assert.equal((await session.driver.getAllWindowHandles()).length, 1);
  assert.equal(serverHits, 0);
});
