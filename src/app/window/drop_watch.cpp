// Files dragged onto the window reach the page as paths through its drag-and-drop events instead
// of being opened by the web engine.

#include <nlohmann/json.hpp>
#include <utility>

#include "app/window/callback_guard.hpp"
#include "app/window/shell_internal.hpp"

namespace sondrel {
namespace {

using Json = nlohmann::ordered_json;

Json position(double x, double y) {
    return Json{{"x", x}, {"y", y}};
}

// File names need not be valid UTF-8, and a plain dump would throw on one that is not; here the
// bad bytes become replacement characters.
std::string text(const Json& json) {
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A selection without URIs gives an empty array. A URI that names no local file, such as an http
// one, converts to null and is left out.
Json dropped_paths(GtkSelectionData* selection) {
    Json paths = Json::array();
    gchar** uris = gtk_selection_data_get_uris(selection);
    for (gchar** uri = uris; uri && *uri; ++uri) {
        gchar* file = g_filename_from_uri(*uri, nullptr, nullptr);
        if (file) paths.push_back(file);
        g_free(file);
    }
    g_strfreev(uris);
    return paths;
}

// Only sends the request: the paths arrive later in DropCallbacks::received, for a first motion
// and for a drop alike.
void ask_for_paths(GtkWidget* widget, GdkDragContext* context, guint time) {
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
}

}  // namespace

// Turns GTK's drag signals into the page's enter, over, leave and drop events. m_drag_inside marks
// a drag already under way, m_leave_pending a leave not yet confirmed, and m_drag_dropping that
// the paths asked for belong to a drop.
struct DropCallbacks {
    static gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                           Shell* shell) {
        // The drag is still here, so a leave waiting for its idle callback is cancelled.
        shell->m_leave_pending = false;
        shell->m_drag_x = x;
        shell->m_drag_y = y;
        if (!shell->m_drag_inside) {
            shell->m_drag_inside = true;
            ask_for_paths(widget, context, time);  // "enter" goes out with the paths
        } else {
            guard_callback("a drag", [&] {
                shell->emit("drag-over", text(Json{{"position", position(x, y)}}));
            });
        }
        gdk_drag_status(context, GDK_ACTION_COPY, time);
        return TRUE;
    }

    // GTK sends a leave before every drop; only a leave that no drop follows is one.
    static void leave(GtkWidget* widget, GdkDragContext*, guint, Shell* shell) {
        // Keeps the view's own handler from running after this one.
        g_signal_stop_emission_by_name(widget, "drag-leave");
        shell->m_leave_pending = true;
        // The decision waits for an idle turn, so that a drop arriving first can clear the flag
        // and make this callback do nothing. Otherwise the drag ends here, and the next motion
        // counts as a new entry.
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto* self = static_cast<Shell*>(data);
                if (self->m_leave_pending) {
                    self->m_leave_pending = false;
                    self->m_drag_inside = false;
                    guard_callback("a drag", [&] { self->emit("drag-leave", "null"); });
                }
                return G_SOURCE_REMOVE;
            },
            shell);
    }

    static gboolean drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                         Shell* shell) {
        shell->m_leave_pending = false;
        shell->m_drag_dropping = true;
        shell->m_drag_x = x;
        shell->m_drag_y = y;
        ask_for_paths(widget, context, time);
        return TRUE;
    }

    static void received(GtkWidget* widget, GdkDragContext* context, gint, gint,
                         GtkSelectionData* selection, guint, guint time, Shell* shell) {
        g_signal_stop_emission_by_name(widget, "drag-data-received");
        // Reads and resets the flag in one step, so that the next drag's data is again taken as an
        // entry.
        const bool dropping = std::exchange(shell->m_drag_dropping, false);
        if (dropping) shell->m_drag_inside = false;
        guard_callback("a drag", [&] {
            // The position is the one stored by the latest motion or drop, not the one where the
            // paths were asked for.
            Json payload{{"paths", dropped_paths(selection)},
                         {"position", position(shell->m_drag_x, shell->m_drag_y)}};
            shell->emit(dropping ? "drag-drop" : "drag-enter", text(payload));
        });
        // Outside the guard, so the drag source is told of the end even if the event failed. FALSE
        // means that the source must not delete its data: the files are not moved.
        if (dropping) gtk_drag_finish(context, TRUE, FALSE, time);
    }
};

void Shell::watch_drops() {
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(DropCallbacks::motion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(DropCallbacks::leave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(DropCallbacks::drop), this);
    g_signal_connect(m_view, "drag-data-received", G_CALLBACK(DropCallbacks::received), this);
}

}  // namespace sondrel
