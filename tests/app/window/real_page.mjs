// The shipped program's page in the real window, driven through WebKitWebDriver.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Builder } from 'selenium-webdriver';
import { startDisplay } from './harness.mjs';

export const programBinary = process.env.SONDREL_APP;
if (!programBinary) throw new Error('SONDREL_APP names the program whose page is tested');

async function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function listening(port, child) {
  for (let i = 0; i < 400; i += 1) {
    if (child.exitCode !== null) throw new Error('WebKitWebDriver ended');
    const taken = await new Promise((resolve) => {
      const probe = createServer().listen(port, '127.0.0.1');
      probe.on('listening', () => probe.close(() => resolve(false)));
      probe.on('error', () => resolve(true));
    });
    if (taken) return;
    await sleep(25);
  }
  throw new Error('WebKitWebDriver did not listen');
}

/**
 * A session on the program's window; `env` adds to the program's environment, `home` keeps the
 * program's home folder of an earlier session (stop it with keepHome).
 */
export async function startPage(options = {}) {
  // A driver that loses its port to a test started at the same moment ends at once: try again.
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await startPageOnce(options);
    } catch (failure) {
      if (attempt === 3 || !/WebKitWebDriver (ended|did not listen)/.test(String(failure))) throw failure;
    }
  }
}

async function startPageOnce({ width = 1920, height = 1080, env = {}, home: givenHome } = {}) {
  const screen = await startDisplay({ width, height });
  const base = process.env.SONDREL_TEST_TMP || tmpdir();
  mkdirSync(base, { recursive: true });
  const home = givenHome ?? mkdtempSync(join(base, 'page-'));
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: {
      ...process.env, DISPLAY: screen.display, HOME: home, XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'), XDG_DATA_HOME: join(home, 'data'), XDG_RUNTIME_DIR: home,
      NO_AT_BRIDGE: '1', GDK_BACKEND: 'x11', ...env,
    },
    stdio: ['ignore', 'ignore', 'inherit'],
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
    await listening(port, driverProcess);
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'Sondrel',
        'webkitgtk:browserOptions': { binary: programBinary, args: ['--automation'] },
      })
      .build();
  } catch (failure) {
    await stopDriver();
    throw failure;
  }
  await driver.manage().setTimeouts({ script: 20000 });
  const page = pageHelpers(driver);
  await page.waitFor('return !!document.querySelector("[data-id=header]")', 'the first drawing');
  return {
    driver,
    home,
    ...page,
    async stop({ keepHome = false } = {}) {
      try { await driver.quit(); } catch { /* the window may be gone already */ }
      await stopDriver();
      if (keepHome) return;
      // The web process may still be writing its caches for a moment.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch { /* left in the build's scratch folder */ }
    },
  };
}

export function pageHelpers(driver) {
  const js = (script, ...args) => driver.executeScript(script, ...args);
  return {
    js,
    /** Waits until the script answers something true. */
    waitFor: (script, what, ms = 15000) => driver.wait(() => js(script), ms, `waiting for ${what}`),
    /** A key-down event as the window's listener receives it. */
    press: (key, more = {}) =>
      js('window.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0], bubbles: true, cancelable: true, ...arguments[1] }))', key, more),
    /** An element's text with its blanks run together; "" when it is absent. */
    text: (id) => js(`return (document.querySelector('[data-id="${id}"]')?.textContent ?? '').replace(/\\s+/g, ' ').trim()`),
    /** The status line: [text, its classes]. */
    status: () => js('const s = document.querySelector(".footer .status"); return [s.textContent.trim(), s.className]'),
    /** Adds a style rule to the page. */
    style: (css) => js('const s = document.createElement("style"); s.textContent = arguments[0]; document.head.append(s);', css),
  };
}
