#pragma once
// The window's own script, put into the page before any of the page's scripts run. It gives the
// page `window.__sondrel`:
//   invoke(name, args)  calls a program command or one of the window's own calls
//                       ("plugin:dialog|open", ...); args is an object (sent as JSON) or an
//                       ArrayBuffer / typed array (sent as raw bytes). Resolves with the parsed
//                       JSON answer or an ArrayBuffer; rejects with the error text.
//   new Channel(cb)     a per-call message channel; pass it inside args (it travels as
//                       "__CHANNEL__:<id>") and cb receives each message in order.
//   listen(event, cb)   subscribes to "drag-enter", "drag-over", "drag-drop" or "drag-leave";
//                       cb gets {paths, position} (enter, drop), {position} (over) or null
//                       (leave).
// The window delivers channel messages and events through window.__sondrelIpc.message(id, message)
// and .event(name, payload); a page with a transport of its own sets that object itself.

#include <string_view>

namespace sondrel {

std::string_view page_bridge_script();

}  // namespace sondrel
