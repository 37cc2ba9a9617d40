#pragma once

#include <memory>

#include <QObject>

class QWidget;

namespace tovalo {

class AltF4Watch;
class KeyboardReturn;

// The program ended by the user's word: ×, 退出, Alt+F4 and a window
// manager's close end it one way. While the note holds the keyboard it gives
// it back first, as Esc does, to the window that had it: a note that closes
// with the keyboard would leave it nowhere (xfwm4 keeps it on a window of its
// own). Alt+F4 while the note has the keyboard is its own: no window manager
// ever closes an override-redirect window, and one that keeps the key for
// itself closes nothing then (AltF4Watch hears it all the same); the note
// never closes another window.
class UserQuit final : public QObject {
public:
    // unmanaged: no window manager manages the note (override-redirect), and
    // none sends it a close for Alt+F4.
    UserQuit(QWidget& note, KeyboardReturn& keyboard, bool unmanaged);
    ~UserQuit() override;

    // The keyboard back if the note holds it, the window hidden, the program
    // told to quit (its last save follows as it does).
    void end();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& _note;
    KeyboardReturn& _keyboard;
    const bool _unmanaged;
#ifndef _WIN32
    std::unique_ptr<AltF4Watch> _watch; // while the note has the keyboard
#endif
};

} // namespace tovalo
