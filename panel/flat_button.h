#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>

namespace tovalo {

// A flat push button: no border, one background colour at rest and the active
// colours while pressed or under the pointer, text centred inside its padding.
class FlatButton final : public QAbstractButton {
public:
    struct Colours {
        QColor background;
        QColor text;
        QColor active_background;
        QColor active_text; // invalid: the text colour stays while active
    };

    FlatButton(const QString& text, const Colours& colours, QMargins padding,
               QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    const Colours& colours() const { return _colours; }
    bool shows_active_colours() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Colours _colours;
    QMargins _padding;
};

} // namespace tovalo
