#pragma once

#include <functional>
#include <set>

#include <QObject>

class QSocketNotifier;

namespace tovalo {

// Alt+F4 as the X server sees it, whichever client has grabbed the key: a
// window manager that keeps Alt+F4 for closing its own windows (openbox,
// xfwm4) takes it from the note, which it does not manage, and then closes
// nothing. XInput 2.1's raw key events reach a listener on the root window
// whatever grabs the key, on a connection of this object's own. Nothing
// without an X display or XInput 2.1. Linux only.
class AltF4Watch final : public QObject {
public:
    // pressed: runs from the event loop once Alt and F4 are up again.
    AltF4Watch(std::function<void()> pressed, QObject* parent);
    ~AltF4Watch() override;

    // Listening: an X server with XInput 2.1 answered.
    bool listening() const { return _display != nullptr; }

private:
    void read();

    std::function<void()> _pressed;
    void* _display = nullptr; // Display*
    int _opcode = 0;          // XInput's
    unsigned _f4 = 0;
    std::set<unsigned> _alts; // the Alt keys' codes
    std::set<unsigned> _down; // the Alt keys held now
    bool _armed = false;      // F4 went down with Alt
    QSocketNotifier* _notifier = nullptr;
};

} // namespace tovalo
