// The "sondrel" scheme: the page's files for GET, the page's calls for POST to /ipc/{name}.

#include <libsoup/soup.h>

#include <string>

#include "app/window/answer_stream.hpp"
#include "app/window/callback_guard.hpp"
#include "app/window/content_type.hpp"
#include "app/window/request_body.hpp"
#include "app/window/shell_internal.hpp"

namespace sondrel {
namespace {

// g_bytes_new copies the text, so a local such as the error text in serve_request may end before
// the answer is sent.
GBytes* text_bytes(std::string_view text) {
    return g_bytes_new(text.data(), text.size());
}

// A request without a body stream gives an empty string, not a fault. The getter hands over a
// reference, and read_request_body does not release it, so it is dropped here on success and
// failure alike.
std::expected<std::string, BodyFault> read_body(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return std::string();
    auto body = read_request_body(stream, kMaxCallBytes);
    g_object_unref(stream);
    return body;
}

// An absent header and an empty one look the same to the caller.
std::string header(WebKitURISchemeRequest* request, const char* name) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

// WebKit sends no Origin with calls on a custom scheme, but a Referer; whichever is present must
// name the page's own origin.
bool from_page_origin(std::string_view value) {
    if (value.empty()) return true;
    if (!value.starts_with(kPageOrigin)) return false;
    std::string_view rest = value.substr(kPageOrigin.size());
    return rest.empty() || rest.front() == '/';
}

}  // namespace

void Shell::respond(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type,
                    GBytes* body) {
    // What may throw comes first, before anything is made that would need letting go of.
    std::string type(content_type);
    std::string policy(m_context.content_security_policy);
    // The stream, the response and the caller's reference to body are all released at the end,
    // after WebKit has been given the response. The caller must not use body afterwards.
    GInputStream* stream = answer_stream_new(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, status, nullptr);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // The response takes ownership of these headers when they are set, which is why they are not
    // released below.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

// Sees to it that a request whose handling throws still ends. If answered is still false after the
// guard, the request is finished with an error; if it is true, finishing here would answer it a
// second time.
void Shell::serve(WebKitURISchemeRequest* request) {
    bool answered = false;  // or handed to a command, which answers it
    guard_callback("a page request", [&] { serve_request(request, answered); });
    if (answered) return;
    GError* error =
        g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "the request stopped unexpectedly");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void Shell::serve_request(WebKitURISchemeRequest* request, bool& answered) {
    auto answer = [&](unsigned status, std::string_view content_type, GBytes* body) {
        respond(request, status, content_type, body);
        // Set only after respond returns, so a throw while it copies its strings still lets serve
        // fail the request.
        answered = true;
    };
    const char* uri_text = webkit_uri_scheme_request_get_uri(request);
    const char* path_text = webkit_uri_scheme_request_get_path(request);
    const char* method_text = webkit_uri_scheme_request_get_http_method(request);
    // WebKit may hand back null, from which no string can be built. A missing address then fails
    // the origin test below, and a missing method counts as GET.
    std::string_view uri = uri_text ? uri_text : "";
    std::string path = path_text ? path_text : "";
    std::string method = method_text ? method_text : "GET";

    if (!uri.starts_with(std::string(kPageOrigin) + "/")) {
        answer(404, "text/plain; charset=utf-8", text_bytes("not found"));
        return;
    }
    if (method == "POST" && path.starts_with(kIpcPath)) {
        // Only the page in our own view, on our own origin, may call the program.
        const char* shown = m_view ? webkit_web_view_get_uri(m_view) : nullptr;
        bool own_view = webkit_uri_scheme_request_get_web_view(request) == m_view && shown &&
                        std::string_view(shown).starts_with(std::string(kPageOrigin) + "/");
        if (!own_view || !from_page_origin(header(request, "Origin")) ||
            !from_page_origin(header(request, "Referer"))) {
            // The inner quotes make the text a JSON string, which the page's invoke needs, since
            // it parses error answers too.
            answer(403, "application/json",
                   text_bytes("\"calls from another origin are refused\""));
            return;
        }
        // Undoes the page's encodeURIComponent: "plugin%3Adialog%7Copen" becomes
        // "plugin:dialog|open". A broken escape yields null and so an empty name.
        char* decoded = g_uri_unescape_string(path.c_str() + kIpcPath.size(), nullptr);
        std::string name = decoded ? decoded : "";
        g_free(decoded);
        CommandArgs args;
        args.kind = header(request, "Content-Type").starts_with("application/octet-stream")
                        ? CommandArgs::Kind::Bytes
                        : CommandArgs::Kind::Json;
        // The body is read in full before a call is opened, so arguments that are too large or
        // unreadable are refused without any command having started.
        auto body = read_body(request);
        if (!body) {
            if (body.error() == BodyFault::TooLarge) {
                answer(413, "application/json",
                       text_bytes("\"the call's arguments are too large\""));
            } else {
                answer(400, "application/json",
                       text_bytes("\"the call's arguments could not be read\""));
            }
            return;
        }
        args.body = std::move(*body);
        auto call = open_call(request);
        // From here on the opened call gives the answer. The flag goes up before routing, so that
        // a throw in route_call does not make serve finish the same request as well.
        answered = true;
        route_call(std::move(call), std::move(name), std::move(args));
        return;
    }
    if (method != "GET" && method != "HEAD") {
        answer(405, "text/plain; charset=utf-8", text_bytes("method not allowed"));
        return;
    }
    auto file = find_embedded_file(m_context.files, path);
    if (!file) {
        answer(404, "text/plain; charset=utf-8", text_bytes("not found"));
        return;
    }
    auto bytes = decode_embedded_file(*file);
    if (!bytes) {
        answer(500, "text/plain; charset=utf-8", text_bytes(bytes.error()));
        return;
    }
    // The decoded file moves into a heap string that the GBytes owns, which spares a second copy
    // of it. The free function deletes the string when the last reference goes.
    auto* held = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        held);
    answer(200, content_type_of(path), body);
}

}  // namespace sondrel
