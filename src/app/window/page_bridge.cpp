/*
 * Holds the JavaScript through which the page and the program talk. Calls go out as a POST to
 * /ipc/{name} and are answered by that fetch. Messages and events come in when the window runs
 * __sondrelIpc, which finds the channel by its id or the callbacks by event name.
 */
#include "app/window/page_bridge.hpp"

namespace sondrel {

// JSON.stringify calls toJSON, so the first Channel inside args travels as "__CHANNEL__:1"; raw
// byte arguments cannot carry one. A failed answer is parsed before it is thrown, so error bodies
// must be valid JSON as well. A second run returns early and keeps the first run's ids and
// listeners.
std::string_view page_bridge_script() {
    return R"js((() => {
  if (window.__sondrel) return;
  const channels = new Map();
  const listeners = new Map();
  let nextChannel = 1;

  class Channel {
    constructor(onmessage) {
      this.id = nextChannel++;
      this.onmessage = onmessage || (() => {});
      channels.set(this.id, this);
    }
    toJSON() { return `__CHANNEL__:${this.id}`; }
  }

  async function invoke(name, args = {}) {
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const response = await fetch(`/ipc/${encodeURIComponent(name)}`, {
      method: 'POST',
      headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
      body: raw ? args : JSON.stringify(args),
    });
    const type = response.headers.get('Content-Type') || '';
    const body = type.startsWith('application/octet-stream')
      ? await response.arrayBuffer()
      : JSON.parse(await response.text());
    if (!response.ok) throw body;
    return body;
  }

  function listen(event, callback) {
    const list = listeners.get(event) || [];
    list.push(callback);
    listeners.set(event, list);
    return invoke('plugin:event|listen', { event, target: 'main' });
  }

  // The window calls these; a page with a transport of its own puts its own in their place.
  window.__sondrelIpc = {
    message(channel, message) {
      const target = channels.get(channel);
      if (target) target.onmessage(message);
    },
    event(name, payload) {
      for (const callback of listeners.get(name) || []) callback(payload);
    },
  };

  Object.defineProperty(window, '__sondrel', {
    value: Object.freeze({ invoke, Channel, listen }),
    writable: false,
    configurable: false,
  });
})();
)js";
}

}  // namespace sondrel
