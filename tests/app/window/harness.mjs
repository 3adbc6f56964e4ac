// Starts the window under a display of its own and drives it through WebKitWebDriver.
import { spawn, execFileSync } from 'node:child_process';
import {
  mkdtempSync, mkdirSync, readdirSync, readFileSync, readlinkSync, realpathSync, rmSync,
} from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Builder } from 'selenium-webdriver';

// The window over a stand-in page and stand-in commands, and the shipped program's page and
// commands over fake audio devices and a fake Discogs server (release 4242).
export const appBinary = process.env.SONDREL_TEST_APP;
export const programBinary = process.env.SONDREL_TEST_PROGRAM;
if (!appBinary) throw new Error('SONDREL_TEST_APP names the window test program');

// The stand-in page says when it is ready; the shipped page has drawn its header with the version.
const standInReady = 'return !!(window.fixture && window.fixture.ready)';
export const pageReady = `const header = document.querySelector('[data-id="header"] .muted');
  return !!(header && header.textContent);`;

// Xvfb picks a free display number itself and writes it to fd 3, so tests started at once never
// race for one.
export async function startDisplay({ width = 1920, height = 1080 } = {}) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`,
    '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  let stderr = '';
  server.stderr.on('data', (chunk) => { stderr += chunk; });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${stderr}`)));
  });
  return {
    display: `:${number}`,
    stop: () => server.kill('SIGTERM'),
  };
}

// A fresh folder in the build's scratch space (or the system's), named after `prefix`.
export function scratchFolder(prefix) {
  const base = process.env.SONDREL_TEST_TMP || tmpdir();
  mkdirSync(base, { recursive: true });
  return mkdtempSync(join(base, `${prefix}-`));
}

// Removes a scratch folder; a web process that outlived the program may still be writing there,
// and a leftover in the build's scratch space does no harm.
export function removeFolder(folder) {
  try {
    rmSync(folder, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  } catch {
    // left in the scratch space
  }
}

function appEnvironment(display, home, extra) {
  return {
    ...process.env,
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_DATA_HOME: join(home, 'data'),
    XDG_RUNTIME_DIR: home,
    NO_AT_BRIDGE: '1',
    GDK_BACKEND: 'x11',
    ...extra,
  };
}

// Runs the program directly (no WebDriver); `stop()` ends it.
export function startApp(display, extraEnv = {}) {
  const home = scratchFolder('window');
  const child = spawn(appBinary, [], {
    env: appEnvironment(display, home, extraEnv), stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => { output += chunk; });
  child.stderr.on('data', (chunk) => { output += chunk; });
  return {
    child,
    output: () => output,
    // Waits for the program to end: its web process may still be writing into the scratch home.
    stop: async () => {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((resolve) => child.once('exit', resolve));
        child.kill('SIGTERM');
        await Promise.race([ended, sleep(3000)]);
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      }
      removeFolder(home);
    },
  };
}

// A session normally starts within a few seconds, even under a loaded machine.
const sessionSecs = 60;

async function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port, child) {
  for (let i = 0; i < 400; i += 1) {
    if (child.exitCode !== null) throw new Error('WebKitWebDriver ended');
    const open = await new Promise((resolve) => {
      const socket = createServer().listen(port, '127.0.0.1');
      socket.on('listening', () => socket.close(() => resolve(false)));
      socket.on('error', () => resolve(true));
    });
    if (open) return;
    await sleep(25);
  }
  throw new Error('WebKitWebDriver did not listen');
}

// A WebDriver session on the window, under a display of its own. `binary` is the program to drive
// and `ready` a script that answers true once its page is ready; `env` adds to the program's
// environment and `home` reuses the home folder of an earlier session (stopped with keepHome).
export async function startSession(options = {}) {
  // A driver that loses its port to a test started at the same moment ends at once, and two
  // drivers started together may give their windows one inspector port, so that neither session
  // ever answers: try again.
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await startSessionOnce(options);
    } catch (failure) {
      const raced = /WebKitWebDriver (ended|did not listen|did not answer)/;
      if (attempt === 3 || !raced.test(String(failure))) throw failure;
    }
  }
}

async function startSessionOnce({
  width, height, env = {}, binary = appBinary, ready = standInReady, home: givenHome,
} = {}) {
  const screen = await startDisplay({ width, height });
  const home = givenHome ?? scratchFolder('window');
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: appEnvironment(screen.display, home, env), stdio: ['ignore', 'ignore', 'inherit'],
  });
  const ended = new Promise((resolve) => driverProcess.once('exit', resolve));
  const stopDriver = async () => {
    if (driverProcess.exitCode === null && driverProcess.signalCode === null) {
      driverProcess.kill('SIGTERM');
      await Promise.race([ended, sleep(3000)]);
    }
    screen.stop();
  };
  let driver;
  try {
    await waitForPort(port, driverProcess);
    const answered = new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'Sondrel',
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
      })
      .build();
    const unanswered = sleep(sessionSecs * 1000, null, { ref: false });
    driver = await Promise.race([answered, unanswered]);
    if (!driver) {
      answered.then((late) => late.quit()).catch(() => {});
      throw new Error('WebKitWebDriver did not answer');
    }
    await driver.manage().setTimeouts({ script: 20000 });
    await driver.wait(() => driver.executeScript(ready), 20000, 'waiting for the page');
    // What answered on the port may have been the driver of a test started at the same moment.
    if (driverProcess.exitCode !== null) throw new Error('lost the port');
  } catch (failure) {
    try { await driver?.quit(); } catch { /* the window may be gone already */ }
    // Ours ended when another driver took its port first; the session then failed or was not ours.
    const lost = driverProcess.exitCode !== null;
    await stopDriver();
    if (lost) throw new Error(`WebKitWebDriver ended: ${failure}`);
    throw failure;
  }
  return {
    driver,
    display: screen.display,
    home,
    // The program the driver started: its process id, or null.
    programPid: () => childOf(driverProcess.pid, binary),
    async stop({ keepHome = false } = {}) {
      try { await driver.quit(); } catch { /* the window may be gone already */ }
      await stopDriver();
      if (!keepHome) removeFolder(home);
    },
  };
}

// Calls a command from the page; resolves with {ok, value} or {ok: false, error}.
export async function invoke(driver, name, args) {
  return driver.executeAsyncScript(`
    const [name, args, done] = arguments;
    window.__sondrel.invoke(name, args).then(
      (value) => done({ ok: true, value }),
      (error) => done({ ok: false, error: String(error) }));`, name, args ?? {});
}

// Polls `check` until it answers something truthy; that answer, or an error after `tries` polls.
export async function waitFor(check, what, { tries = 400, every = 25 } = {}) {
  for (let i = 0; i < tries; i += 1) {
    const value = await check();
    if (value) return value;
    await sleep(every);
  }
  throw new Error(`waited in vain for ${what}`);
}

// The window's geometry once it is shown.
export async function shownWindow(display) {
  return waitFor(() => {
    const geometry = windowGeometry(display);
    return geometry && geometry.mapped ? geometry : null;
  }, 'the window to be shown');
}

// Fetches a path of the page's origin from the page: status, type, policy and the body in base64.
export async function fetchFromPage(driver, path) {
  return driver.executeAsyncScript(`
    const [path, done] = arguments;
    fetch(path).then(async (response) => {
      const bytes = new Uint8Array(await response.arrayBuffer());
      let binary = '';
      for (const b of bytes) binary += String.fromCharCode(b);
      done({ status: response.status, type: response.headers.get('Content-Type'),
             policy: response.headers.get('Content-Security-Policy'), base64: btoa(binary) });
    }, (error) => done({ error: String(error) }));`, path);
}

// Calls a command with a progress channel from the page; resolves with the messages and the
// answer in the order they reached the page. Works beside a page that installed its own channel
// hooks: the test's channel takes an id that the page never reaches and hands the rest on.
export async function invokeWithProgress(driver, name, args) {
  return driver.executeAsyncScript(`
    const [name, args, done] = arguments;
    const id = 900000 + Math.floor(Math.random() * 90000);
    const events = [];
    const hooks = window.__sondrelIpc;
    const message = hooks.message;
    hooks.message = function (channel, payload) {
      // The keys are read here: WebDriver does not keep an object's member order on the way back.
      if (channel === id) events.push({ message: payload, keys: Object.keys(payload ?? {}) });
      else message.call(this, channel, payload);
    };
    window.__sondrel.invoke(name, { ...args, progress: '__CHANNEL__:' + id }).then(
      (value) => done([...events, { answer: value }]),
      (error) => done([...events, { error: String(error) }]))
      .finally(() => { hooks.message = message; });`, name, args ?? {});
}

// The toplevel window named Sondrel: its geometry from xwininfo and its size hints from xprop; null
// while there is none (or the one found went away in between).
export function windowGeometry(display) {
  try {
    return readWindowGeometry(display);
  } catch {
    return null;
  }
}

function readWindowGeometry(display) {
  const env = { ...process.env, DISPLAY: display };
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const line = tree.split('\n').find((l) => /"Sondrel": \("sondrel" "Sondrel"\)/.test(l) && !/ 10x10\+/.test(l));
  if (!line) return null;
  const id = line.trim().split(/\s+/)[0];
  const info = execFileSync('xwininfo', ['-id', id], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
  const hints = execFileSync('xprop', ['-id', id, 'WM_NORMAL_HINTS'], { env, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  const minimum = hints.match(/minimum size: (\d+) by (\d+)/);
  return {
    id,
    x: field('Absolute upper-left X'),
    y: field('Absolute upper-left Y'),
    width: field('Width'),
    height: field('Height'),
    mapped: /Map State: IsViewable/.test(info),
    minWidth: minimum ? Number(minimum[1]) : null,
    minHeight: minimum ? Number(minimum[2]) : null,
  };
}

// Closes the window as its close button does.
export function closeWindow(display, id = windowGeometry(display).id) {
  execFileSync(process.env.SONDREL_X_CLOSE, [id], { env: { ...process.env, DISPLAY: display } });
}

// Drags files (as file:// URIs) onto the window 200,150 from its corner, moves it `moves` times
// a pixel, and drops them (mode "drop") or leaves again (mode "leave"). GTK accepts only the
// first synthetic drag a window receives.
export function dragOnto(display, mode, uris, { moves = 2 } = {}) {
  const geometry = windowGeometry(display);
  execFileSync(process.env.SONDREL_XDND_DRAG,
    [geometry.id, String(geometry.x + 200), String(geometry.y + 150), mode, String(moves), ...uris],
    { env: { ...process.env, DISPLAY: display } });
}

// The child process of `parent` that runs `binary`, or null.
function childOf(parent, binary) {
  const children = readdirSync(`/proc/${parent}/task`).flatMap((task) =>
    readFileSync(`/proc/${parent}/task/${task}/children`, 'utf8').split(' ').filter(Boolean));
  return children.map(Number).find((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === realpathSync(binary);
    } catch {
      return false;
    }
  }) ?? null;
}

// Whether the process runs (a process that ended but was not yet reaped counts as ended).
export function running(pid) {
  try {
    return !/^\d+ \(.*\) Z /.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}
