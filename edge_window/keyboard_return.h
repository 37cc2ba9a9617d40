#pragma once

#include <cstdint>
#include <optional>

#include <QWidget>

namespace tovalo {

// The window that had the keyboard before the note took it, so that the note
// can give it back when it slides away: the user's next keys go on into the
// editor or terminal they were typing in, not into a hidden note.
class KeyboardReturn {
public:
    // Just before the note takes the keyboard. A window of the note's own is
    // never remembered: taking the keyboard twice keeps the first owner.
    void remember(const QWidget& note);
    // Gives the keyboard back to the remembered window if it still exists;
    // otherwise lets it go as the window system would. Forgets it either way.
    // False when the note keeps it: on Windows, where the note keeps it until
    // another window takes it, when no other window would.
    bool give_back(const QWidget& note);

private:
#ifdef _WIN32
    std::uintptr_t _foreground = 0; // HWND
#else
    std::optional<std::uint32_t> _focus; // the X focus: a window, None or PointerRoot
    std::uint32_t _active = 0;           // the window manager's active window, if any
#endif
};

} // namespace tovalo
