#pragma once

#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace tovalo {

// The peek picture in the tab: centred, on whole device pixels at any scale, so
// that its see-through edge lies exactly where the window's shape says.
class TabPicture final : public QWidget {
public:
    TabPicture(const QPixmap& picture, QWidget* parent);

    void set_picture(const QPixmap& picture);
    // Where a picture of picture_pixels stands in an area of area_pixels, both in
    // device pixels: centred, rounded down.
    static QPoint offset(QSize area_pixels, QSize picture_pixels);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap _picture;
};

} // namespace tovalo
