/*
 * Watches Alt+F4 on the X server through XInput 2 raw key events, on an Xlib connection of its own
 * opened in the constructor. The watch stays idle, with no display and no notifier, unless the
 * platform is xcb, both libXi calls were found and the server reports XInput 2.1 or later.
 * Otherwise it selects raw key press and release on the root window and looks up the keycodes of
 * F4 and the Alt keys. A socket notifier on that connection calls read, which drains the queue,
 * tracks held Alt keys in _down, arms on F4 pressed while one is held, and queues the callback
 * once the last key of the chord is up.
 */
#include "edge_window/alt_f4_watch.h"

#include <utility>

#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include "edge_window/loaded_library.h"

namespace tovalo {

namespace {
// The class holds the display as void*; this casts it back for each Xlib call.
Display* display_of(void* d)
{
    return static_cast<Display*>(d);
}

// XInput's two calls, from libXi opened on the first watch.
struct XInput {
    decltype(XIQueryVersion)* query_version = nullptr;
    decltype(XISelectEvents)* select_events = nullptr;
};

const XInput& x_input()
{
    // Resolved once per process, on the first watch, by a function-local static; the static
    // library object keeps libXi loaded for the rest of the program.
    static const XInput calls = [] {
        static const LoadedLibrary library("libXi.so.6");
        return XInput{library.get<decltype(XIQueryVersion)>("XIQueryVersion"),
                      library.get<decltype(XISelectEvents)>("XISelectEvents")};
    }();
    return calls;
}
} // namespace

AltF4Watch::AltF4Watch(std::function<void()> pressed, QObject* parent)
    : QObject(parent), _pressed(std::move(pressed))
{
    const XInput& xi = x_input();
    // Every early return leaves _display null, so listening() is false and read is never
    // connected.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !xi.query_version ||
        !xi.select_events)
        return;
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return;
    int event = 0, error = 0;
    // XIQueryVersion gets the version the client supports and returns the server's in the same
    // variables; 2.1 becomes 201 for the check, so 2.0 (200) fails and 2.2 (202) passes.
    int major = 2, minor = 1; // raw events whatever grabs the key: 2.1
    if (!XQueryExtension(d, "XInputExtension", &_opcode, &event, &error) ||
        xi.query_version(d, &major, &minor) != Success || major * 100 + minor < 201) {
        XCloseDisplay(d);
        return;
    }
    // One mask bit per event type up to XI_LASTEVENT, all cleared; only raw press and release are
    // then set.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    xi.select_events(d, DefaultRootWindow(d), &mask, 1);
    // Raw events carry keycodes in detail, so the keysyms are turned into keycodes once here; a
    // keysym with no keycode gives 0, which is kept out of _alts.
    _f4 = XKeysymToKeycode(d, XK_F4);
    for (const KeySym alt : {XK_Alt_L, XK_Alt_R, XK_Meta_L})
        if (const KeyCode code = XKeysymToKeycode(d, alt))
            _alts.insert(code);
    // The selection is sent before the notifier exists, so events on this connection are already
    // flowing when it starts watching.
    XFlush(d);
    _display = d;
    _notifier = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &AltF4Watch::read);
}

AltF4Watch::~AltF4Watch()
{
    // The notifier goes first, so it never watches the socket of a closed display.
    delete _notifier;
    if (_display)
        XCloseDisplay(display_of(_display));
}

void AltF4Watch::read()
{
    Display* d = display_of(_display);
    bool pressed = false;
    // Events Xlib has already read into its queue raise no further socket notification, so every
    // pending one is handled in this call.
    while (XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        XGenericEventCookie& cookie = event.xcookie;
        // Other events are skipped without XFreeEventData, which only applies to a cookie whose
        // data was fetched.
        if (cookie.type != GenericEvent || cookie.extension != _opcode ||
            !XGetEventData(d, &cookie))
            continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
        const auto key = static_cast<unsigned>(raw->detail);
        // Example: Alt_L down inserts its code and F4 down then arms. Releasing F4 first leaves
        // Alt in _down and nothing fires until Alt is released. Releasing Alt first fires on that
        // release.
        if (cookie.evtype == XI_RawKeyPress) {
            if (_alts.count(key))
                _down.insert(key);
            else if (key == _f4 && !_down.empty())
                _armed = true;
        } else if (cookie.evtype == XI_RawKeyRelease) {
            _down.erase(key);
            // Once the keys are up: the window manager that took the press has
            // acted on it by then (KWin closes its active window), before the
            // note gives the keyboard back to a window of its.
            if (_armed && _down.empty() && (key == _f4 || _alts.count(key))) {
                // Disarmed at once, so one chord fires once even when several releases arrive in
                // the same batch.
                _armed = false;
                pressed = true;
            }
        }
        XFreeEventData(d, &cookie);
    }
    // Once all is read: what it runs may end this watch.
    if (pressed)
        QMetaObject::invokeMethod(
            this, [this] { _pressed(); }, Qt::QueuedConnection);
}

} // namespace tovalo
