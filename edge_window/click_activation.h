#pragma once

#include <functional>

#include <QAbstractNativeEventFilter>

class QWidget;

namespace tovalo {

// Windows activates a window that is clicked before the press reaches it: by
// the time the note hears of the click, the window that had the keyboard is
// no longer the foreground one. It asks the window first (WM_MOUSEACTIVATE),
// while that window still is: before_activation runs then, for a click
// anywhere on the note. An X program activates itself, and nothing is watched
// there.
class ClickActivation final : public QAbstractNativeEventFilter {
public:
    ClickActivation(const QWidget& note, std::function<void()> before_activation);
    ~ClickActivation() override;
    ClickActivation(const ClickActivation&) = delete;
    ClickActivation& operator=(const ClickActivation&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    const QWidget& _note;
    std::function<void()> _before_activation;
};

} // namespace tovalo
