#pragma once

#include <functional>

#include <QObject>

namespace tovalo {

// The end of the user's session: logging off, shutting down. Windows asks
// every program first (WM_QUERYENDSESSION), as an X session manager does
// (XSMP), and Qt passes both on as commitDataRequest: last_save runs then,
// while the session may still be cancelled. When it does end, Qt quits the
// program (WM_ENDSESSION, or the manager's "die"), and aboutToQuit follows.
// An X server that goes away without a word (the session ended, or XWayland
// with its Wayland compositor) makes Qt end the program by exit(), without
// aboutToQuit: last_save runs then too, as the process exits.
class SessionEnd final : public QObject {
public:
    // last_save(exiting): exiting as the process exits, its window system gone.
    SessionEnd(std::function<void(bool exiting)> last_save, QObject* parent);
    ~SessionEnd() override;

private:
    static void at_exit();

    std::function<void(bool)> _last_save;
};

} // namespace tovalo
