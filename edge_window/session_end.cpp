#include "edge_window/session_end.h"

#include <cstdlib>
#include <utility>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>

namespace tovalo {

namespace {
// The one whose window still exists: once the event loop has returned, the
// window and its plans are gone before the process exits.
SessionEnd* live = nullptr;
} // namespace

SessionEnd::SessionEnd(std::function<void(bool)> last_save, QObject* parent)
    : QObject(parent), _last_save(std::move(last_save))
{
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { _last_save(false); });
    live = this;
    static const bool registered = [] {
        std::atexit(&SessionEnd::at_exit);
        return true;
    }();
    Q_UNUSED(registered);
}

SessionEnd::~SessionEnd()
{
    if (live == this)
        live = nullptr;
}

void SessionEnd::at_exit()
{
    // exit() from inside the event loop, Qt's answer to an X connection that
    // broke: the application, the window and its plans still exist.
    SessionEnd* ending = std::exchange(live, nullptr);
    if (ending && QCoreApplication::instance())
        ending->_last_save(true);
}

} // namespace tovalo
