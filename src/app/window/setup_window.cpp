// Before the window is first seen: fit it to its monitor's work area, centre it, show it.

#include <cmath>
#include <cstdio>

#include "app/window/shell_internal.hpp"
#include "app/window/window_size.hpp"

namespace sondrel {

void Shell::setup_window() {
    if (!m_window) return;
    gtk_widget_realize(m_window);
    GdkDisplay* display = gtk_widget_get_display(m_window);
    GdkMonitor* current =
        gdk_display_get_monitor_at_window(display, gtk_widget_get_window(m_window));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    GdkMonitor* monitor = current ? current : primary;
    if (monitor) {
        // GDK measures in logical pixels; the size is worked out in physical ones.
        int scale = gdk_monitor_get_scale_factor(monitor);
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        WindowSize size = fit_window_size(scale, static_cast<double>(area.width) * scale,
                                          static_cast<double>(area.height) * scale);
        int width =
            std::max(1, static_cast<int>(std::lround(static_cast<double>(size.width) / scale)));
        int height =
            std::max(1, static_cast<int>(std::lround(static_cast<double>(size.height) / scale)));
        gtk_window_resize(GTK_WINDOW(m_window), width, height);
        gtk_window_move(GTK_WINDOW(m_window), area.x + (area.width - width) / 2,
                        area.y + (area.height - height) / 2);
    }
    gtk_widget_show(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
}

}  // namespace sondrel
