/*
 * Paints a pixmap centred on whole device pixels: offset works in device pixels, and paintEvent
 * divides back by the scale.
 */
#include "edge_window/tab_picture.h"

#include <QPainter>

namespace tovalo {

TabPicture::TabPicture(const QPixmap& picture, QWidget* parent) : QWidget(parent), _picture(picture)
{
}

void TabPicture::set_picture(const QPixmap& picture)
{
    _picture = picture;
    update();
}

QPoint TabPicture::offset(QSize area_pixels, QSize picture_pixels)
{
    // Integer division: an area 70 wide and a picture 63 wide give 3.
    return QPoint((area_pixels.width() - picture_pixels.width()) / 2,
                  (area_pixels.height() - picture_pixels.height()) / 2);
}

void TabPicture::paintEvent(QPaintEvent*)
{
    const qreal scale = devicePixelRatioF();
    // The widget's logical size times the scale, rounded, is the area in device pixels; the
    // pixmap's size is already in them.
    const QPoint at = offset((QSizeF(size()) * scale).toSize(), _picture.size());
    QPainter painter(this);
    // One picture pixel to one screen pixel: nothing is blended with the key colour.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmap(QPointF(at) / scale, _picture);
}

} // namespace tovalo
