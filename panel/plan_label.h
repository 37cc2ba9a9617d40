#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

#include <cstddef>
#include <string_view>

namespace tovalo {

// What a row shows of a plan's text: all of it, or for an enormous text its first
// MAX_SHOWN_CHARACTERS characters and "…", so that showing a row costs what can
// be seen. The plan itself always keeps its whole text.
inline constexpr std::size_t MAX_SHOWN_CHARACTERS = 2000;
QString shown_plan_text(std::string_view utf8);

// A plan's text: plain text, never markup, wrapped so that no line is wider
// than the wrap width, lines left-aligned, line breaks in the text kept. A label
// to assistive tools too: its name is the text, and it labels its row's box.
class PlanLabel final : public QLabel {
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
    QSize minimumSizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QColor _colour;
    int _wrap_width;
    QSize _size;
};

} // namespace tovalo
