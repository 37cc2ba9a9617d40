#pragma once

#include <QObject>

class QWidget;

namespace tovalo {

class KeyboardReturn;

// The program ended by the user's word: ×, 退出, Alt+F4 and a window
// manager's close end it one way. While the note holds the keyboard it gives
// it back first, as Esc does, to the window that had it: a note that closes
// with the keyboard would leave it nowhere (xfwm4 keeps it on a window of its
// own). Alt+F4 on the note is its own: no window manager ever closes an
// override-redirect window, and a key the note receives is the note's, so it
// never closes another window.
class UserQuit final : public QObject {
public:
    UserQuit(QWidget& note, KeyboardReturn& keyboard);
    ~UserQuit() override;

    // The keyboard back if the note holds it, the window hidden, the program
    // told to quit (its last save follows as it does).
    void end();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& _note;
    KeyboardReturn& _keyboard;
};

} // namespace tovalo
