#include "edge_window/session_end.h"

#include <utility>

#include <QGuiApplication>
#include <QSessionManager>

namespace tovalo {

SessionEnd::SessionEnd(std::function<void()> last_save, QObject* parent)
    : QObject(parent), _last_save(std::move(last_save))
{
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { _last_save(); });
}

} // namespace tovalo
