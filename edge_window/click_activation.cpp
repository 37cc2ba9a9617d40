/*
 * Runs before_activation on Windows when the note's top-level window is asked about activation by
 * a click. An application-wide native event filter does this; the constructor installs it and the
 * destructor removes it. On other platforms the filter is never installed and does nothing.
 */
#include "edge_window/click_activation.h"

#include <utility>

#include <QCoreApplication>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovalo {

ClickActivation::ClickActivation(const QWidget& note, std::function<void()> before_activation)
    : _note(note), _before_activation(std::move(before_activation))
{
#ifdef _WIN32
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

ClickActivation::~ClickActivation()
{
#ifdef _WIN32
    QCoreApplication::instance()->removeNativeEventFilter(this);
#endif
}

bool ClickActivation::nativeEventFilter([[maybe_unused]] const QByteArray& type,
                                        [[maybe_unused]] void* message, qintptr*)
{
#ifdef _WIN32
    // GA_ROOT maps the clicked HWND, which may be a native child, to its top-level window, so a
    // press anywhere on the note matches the note's own id.
    const auto* msg = static_cast<const MSG*>(message);
    // Only a window that exists already can be clicked: winId() creates none here.
    if (msg->message == WM_MOUSEACTIVATE && _note.internalWinId() &&
        GetAncestor(msg->hwnd, GA_ROOT) == reinterpret_cast<HWND>(_note.internalWinId()))
        _before_activation();
#endif
    return false; // Qt decides the activation itself
}

} // namespace tovalo
