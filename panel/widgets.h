#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QTextLayout>
#include <QWidget>

#include <string_view>

namespace tovalo {

// The red of deleting, and of a change that is not in the plan file yet.
inline constexpr const char* WARNING_RED = "#d93025";

// What a row shows of a plan's text: all of it, or for an enormous text its first
// MAX_SHOWN_CHARACTERS characters and "…", so that showing a row costs what can
// be seen. The plan itself always keeps its whole text.
inline constexpr std::size_t MAX_SHOWN_CHARACTERS = 2000;
QString shown_plan_text(std::string_view utf8);

// "Microsoft YaHei UI" where it is installed, else a CJK font of the system.
QFont panel_font(int point_size, bool bold = false, bool strike_out = false);

// Fills the widget's background with a colour, and sets its text colour if given.
void set_colours(QWidget* widget, const QColor& background, const QColor& text = QColor());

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

// A plan's text: plain text, never markup, wrapped so that no line is wider
// than the wrap width, lines left-aligned, line breaks in the text kept.
class PlanLabel final : public QWidget {
public:
    PlanLabel(const QString& text, const QFont& font, const QColor& colour, int wrap_width,
              QWidget* parent = nullptr);

    // The size the text takes, without building a widget.
    static QSize text_size(const QString& text, const QFont& font, int wrap_width);
    // Line breaks of any kind become line separators for the text layout.
    static QString display_text(const QString& text);

    QString text() const { return _text; }
    QColor colour() const { return _colour; }
    QSize sizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QColor _colour;
    int _wrap_width;
    QSize _size;
};

} // namespace tovalo
