#pragma once

#include <functional>

#include <QObject>

class QScreen;

namespace tovalo {

// Tells of every change of the primary screen: its resolution, its rotation and
// its moving come as its geometry changing; monitors added or removed, as
// another screen becoming primary.
class ScreenWatch final : public QObject {
public:
    ScreenWatch(std::function<void()> changed, QObject* parent);

private:
    void watch(QScreen* screen);

    std::function<void()> _changed;
    QMetaObject::Connection _geometry_watch;
};

} // namespace tovalo
