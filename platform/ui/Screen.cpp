#include "platform/ui/Screen.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace {

struct TAwayWindow {
    QPointer<QWidget> Window;
    Qt::WindowStates State;
    bool Unmapped; // taken off by this program rather than by a window manager
};

std::vector<TAwayWindow> AwayWindows;
QPointer<QWidget> AwayActive; // the window that had the focus

#if QT_CONFIG(xcb)

struct TFreeReply {
    void operator()(void *Reply) const { std::free(Reply); }
};

xcb_connection_t *X11Connection()
{
    auto *X11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X11 ? X11->connection() : nullptr;
}

// Waits until the server has carried out every request sent so far.
void SyncX11(xcb_connection_t *Connection)
{
    std::unique_ptr<xcb_get_input_focus_reply_t, TFreeReply> Reply(
        xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
}

// A window manager owns the selection WM_S<n> of the screen it manages (ICCCM 2.8).
bool WindowManagerRunning(xcb_connection_t *Connection, xcb_window_t Window)
{
    std::unique_ptr<xcb_query_tree_reply_t, TFreeReply> Tree(
        xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Window), nullptr));
    if (!Tree)
        return false;
    int ScreenNumber = 0;
    for (auto It = xcb_setup_roots_iterator(xcb_get_setup(Connection)); It.rem;
         xcb_screen_next(&It), ++ScreenNumber)
        if (It.data->root == Tree->root)
            break;
    const std::string Name = "WM_S" + std::to_string(ScreenNumber);
    std::unique_ptr<xcb_intern_atom_reply_t, TFreeReply> Atom(xcb_intern_atom_reply(
        Connection, xcb_intern_atom(Connection, 0, uint16_t(Name.size()), Name.c_str()), nullptr));
    if (!Atom)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, TFreeReply> Owner(
        xcb_get_selection_owner_reply(
            Connection, xcb_get_selection_owner(Connection, Atom->atom), nullptr));
    return Owner && Owner->owner != XCB_NONE;
}

#else

void *X11Connection()
{
    return nullptr;
}

#endif

} // namespace

void MinimizeApplication()
{
    RestoreApplication();
    AwayActive = QApplication::activeWindow();
    std::vector<QWidget *> Windows;
    for (QWidget *Window : QApplication::topLevelWidgets())
        if (Window->isVisible() && !Window->isMinimized())
            Windows.push_back(Window);
    if (Windows.empty())
        return;
    // brought back in this order, each over the one before: owners, then the windows they
    // own, the active one last
    std::stable_partition(Windows.begin(), Windows.end(),
        [](const QWidget *Window) { return !Window->parentWidget(); });
    std::stable_partition(
        Windows.begin(), Windows.end(), [](const QWidget *Window) { return Window != AwayActive; });

    auto *Connection = X11Connection();
#if QT_CONFIG(xcb)
    // a bare X server ignores a request to minimise: there the windows are unmapped, which
    // leaves Qt's own idea of them (visible, and a running modal dialog's loop) untouched
    const bool Unmap = Connection && !WindowManagerRunning(Connection, Windows.front()->winId());
#else
    const bool Unmap = false;
#endif
    for (QWidget *Window : Windows) {
        AwayWindows.push_back({Window, Window->windowState(), Unmap});
#if QT_CONFIG(xcb)
        if (Unmap) {
            xcb_unmap_window(Connection, xcb_window_t(Window->winId()));
            continue;
        }
#endif
        Window->setWindowState(Window->windowState() | Qt::WindowMinimized);
    }
#if QT_CONFIG(xcb)
    if (Connection)
        SyncX11(Connection);
#endif
}

void RestoreApplication()
{
    auto *Connection = X11Connection();
    for (const TAwayWindow &Away : AwayWindows) {
        if (!Away.Window)
            continue;
#if QT_CONFIG(xcb)
        if (Away.Unmapped) {
            xcb_map_window(Connection, xcb_window_t(Away.Window->winId()));
            continue;
        }
#endif
        Away.Window->setWindowState(Away.State);
        Away.Window->show();
        // a window manager may have raised what lay behind while the windows were away
        Away.Window->raise();
    }
    AwayWindows.clear();
#if QT_CONFIG(xcb)
    if (Connection)
        SyncX11(Connection);
#endif
    if (AwayActive)
        AwayActive->activateWindow();
    AwayActive = nullptr;
    Q_UNUSED(Connection);
}

QImage GrabPrimaryScreen()
{
    QScreen *Screen = QGuiApplication::primaryScreen();
    const QPixmap Shot = Screen ? Screen->grabWindow(0) : QPixmap();
    if (Shot.isNull())
        throw EScreenUnavailable(
            "The screen cannot be captured: this desktop session does not let programs read "
            "the screen (for example a Wayland session without X11). Start the program in an "
            "X11 session to capture the screen.");
    return Shot.toImage();
}
