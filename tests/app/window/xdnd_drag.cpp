// Drags files onto a window the way a file manager does (the XDND protocol, version 5), for the
// window's drop tests.
//
//   xdnd_drag <window id> <root x> <root y> drop|leave <moves> <file uri>...
//
// "drop" enters, moves a pixel at a time `moves` times and drops; "leave" enters, moves and
// leaves. Exits non-zero when the window does not answer within two seconds.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

Display* display;
Window source;
Window target;
Atom uri_list;
std::string uris;

Atom atom(const char* name) {
    return XInternAtom(display, name, False);
}

void send(const char* type, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = atom(type);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// Hands the file list to whoever asks for the selection.
void answer_request(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == uri_list) {
        XChangeProperty(display, request.requestor, request.property, uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()),
                        static_cast<int>(uris.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

// Serves selection requests until a client message of `type` comes.
bool wait_for(const char* type) {
    Atom wanted = atom(type);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < deadline) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) answer_request(event.xselectionrequest);
            if (event.type == ClientMessage && event.xclient.message_type == wanted) return true;
        }
        struct timespec pause {
            0, 5'000'000
        };
        nanosleep(&pause, nullptr);
    }
    std::fprintf(stderr, "xdnd_drag: no %s from the window\n", type);
    return false;
}

// Serves selection requests for a while without waiting for anything.
void serve_for(int milliseconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionRequest) answer_request(event.xselectionrequest);
        }
        struct timespec pause {
            0, 5'000'000
        };
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: xdnd_drag <window id> <x> <y> drop|leave <moves> <uri>...\n");
        return 2;
    }
    display = XOpenDisplay(nullptr);
    if (!display) return 1;
    target = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    long x = std::strtol(argv[2], nullptr, 10);
    long y = std::strtol(argv[3], nullptr, 10);
    bool drop = std::string_view(argv[4]) == "drop";
    long moves = std::strtol(argv[5], nullptr, 10);
    for (int i = 6; i < argc; ++i) uris += std::string(argv[i]) + "\r\n";

    source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    uri_list = atom("text/uri-list");
    // The server's present time, from a property change of our own, as a real drag carries it.
    XSelectInput(display, source, PropertyChangeMask);
    XChangeProperty(display, source, atom("XDND_DRAG_TIME"), XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(""), 0);
    XEvent changed;
    XWindowEvent(display, source, PropertyChangeMask, &changed);
    auto now = static_cast<long>(changed.xproperty.time);
    XSetSelectionOwner(display, atom("XdndSelection"), source, static_cast<Time>(now));
    Atom copy = atom("XdndActionCopy");

    send("XdndEnter", 5L << 24, static_cast<long>(uri_list), None, None);
    for (long move = 0; move < moves; ++move) {
        send("XdndPosition", 0, ((x + move) << 16) | (y + move), now + move,
             static_cast<long>(copy));
        if (!wait_for("XdndStatus")) return 1;
        serve_for(100);
    }
    if (drop) {
        send("XdndDrop", 0, now + 2, None, None);
        if (!wait_for("XdndFinished")) return 1;
    } else {
        send("XdndLeave", 0, None, None, None);
    }
    serve_for(200);
    XCloseDisplay(display);
    return 0;
}
