// A stand-in page for the window's tests: shows the program's version and reports its first paint.
const shell = window.__sondrel;
window.fixture = { ready: false, version: null, error: null, events: [] };

for (const event of ['enter', 'over', 'drop', 'leave']) {
  shell.listen(`drag-${event}`, (payload) => window.fixture.events.push({ event, payload }));
}

shell
  .invoke('app_info')
  .then((info) => {
    window.fixture.version = info.version;
    document.querySelector('[data-id="version"]').textContent = info.version;
  })
  .catch((error) => {
    window.fixture.error = String(error);
  })
  .finally(() => {
    window.fixture.ready = true;
    requestAnimationFrame(() => requestAnimationFrame(() => shell.invoke('painted').catch(() => {})));
  });
