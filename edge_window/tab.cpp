/*
 * Builds the tab: a plain-coloured widget until a picture arrives, then the key colour behind a
 * TabPicture filling it through a margin-free layout.
 */
#include "edge_window/tab.h"

#include <QVBoxLayout>

#include "edge_window/tab_picture.h"
#include "panel/theme.h"

namespace tovalo {

Tab::Tab(const std::optional<QPixmap>& picture, const QColor& key_colour, QWidget* parent)
    : QWidget(parent), _key_colour(key_colour)
{
    setObjectName(QStringLiteral("tab"));
    setCursor(Qt::PointingHandCursor);
    theme::set_colours(this, QColor(theme::TAB_PLAIN));
    if (picture)
        set_picture(*picture);
}

void Tab::set_picture(const QPixmap& picture)
{
    // Later calls, such as for another scale, only swap the picture; the colours and layout are
    // set up once.
    if (_picture) {
        _picture->set_picture(picture);
        return;
    }
    theme::set_colours(this, _key_colour);
    _picture = new TabPicture(picture, this);
    _picture->setCursor(Qt::PointingHandCursor);
    theme::set_colours(_picture, _key_colour);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(_picture);
}

void Tab::take_names()
{
    setAccessibleName(QStringLiteral("最近计划"));
    // Only a tab with a picture has this child to name.
    if (_picture)
        _picture->setAccessibleName(QStringLiteral("小龙虾"));
}

} // namespace tovalo
