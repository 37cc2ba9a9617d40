#pragma once

#include <optional>

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace tovalo {

class TabPicture;

// The tab the window shows at rest: the crayfish peeking out on the key colour,
// or a plain colour where its picture is missing.
class Tab final : public QWidget {
    Q_OBJECT

public:
    Tab(const std::optional<QPixmap>& picture, const QColor& key_colour, QWidget* parent);

    // The picture, once decoded, or painted for another scale.
    void set_picture(const QPixmap& picture);
    // Its names for assistive tools. Naming the first element starts Qt's
    // accessibility, which the window puts off until its map has been sent.
    void take_names();
    // An assistive tool's Press action (the pointer's presses are the window's).
    void press() { emit pressed(); }
    // An assistive tool's actions: the note's menu, and the keyboard on the tab.
    void show_menu() { emit menu_requested(); }
    void take_focus() { emit focus_requested(); }

signals:
    void pressed();
    void menu_requested();
    void focus_requested();

private:
    const QColor _key_colour;
    TabPicture* _picture = nullptr;
};

} // namespace tovalo
