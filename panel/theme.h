#pragma once

// The panel's look in one place: every colour, font and spacing that the panel
// and its list draw with.

#include <vector>

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>

class QPainter;
class QWidget;

namespace tovalo::theme {

// Colours.
inline constexpr const char* PANEL_BACKGROUND = "#f8fafd";
inline constexpr const char* TAB_PLAIN = "#8ab4f8"; // the tab without its picture
inline constexpr const char* TITLE_TEXT = "#202124";
inline constexpr const char* MUTED_TEXT = "#6b7280"; // hint line and count
inline constexpr const char* CLOSE_TEXT = "#5f6368";
inline constexpr const char* CLOSE_ACTIVE = "#e8eaed";
inline constexpr const char* ADD_BACKGROUND = "#1a73e8";
inline constexpr const char* ADD_ACTIVE = "#1558b0";
inline constexpr const char* ADD_TEXT = "white";
inline constexpr const char* CLEAR_BACKGROUND = "#e8f0fe";
inline constexpr const char* CLEAR_TEXT = "#174ea6"; // also the undo link's
inline constexpr const char* CLEAR_ACTIVE = "#d2e3fc";
inline constexpr const char* ROW_BACKGROUND = "#ffffff";
inline constexpr const char* PLAN_TEXT = "#202124";
inline constexpr const char* DONE_TEXT = "#9aa0a6"; // also the empty list's hint
// The red of deleting, and of a change that is not in the plan file yet.
inline constexpr const char* WARNING_RED = "#d93025";
inline constexpr const char* DELETE_ACTIVE = "#fce8e6";

// Font sizes, in points.
inline constexpr int TITLE_POINTS = 15;
inline constexpr int CLOSE_POINTS = 13;
inline constexpr int ROW_POINTS = 10;
inline constexpr int SMALL_POINTS = 9; // hint line and count
// The field and the buttons: the font of a desktop without a theme of its own.
inline constexpr const char* CONTROL_FAMILY = "Sans Serif";
inline constexpr int CONTROL_POINTS = 9;

// Spacing, in pixels.
inline constexpr int BODY_PADDING_X = 14;
inline constexpr int BODY_PADDING_Y = 12;
inline constexpr int PICTURE_GAP = 8;
inline constexpr int HINT_MARGIN_TOP = 2;
inline constexpr int SECTION_GAP = 10; // below the hint line and the input row
inline constexpr int TOOLBAR_GAP = 8;  // below the toolbar, and before the add button
inline constexpr int ENTRY_EXTRA_HEIGHT = 8;
inline constexpr int ROW_PAD_X = 8;
inline constexpr int ROW_PAD_Y = 7;
inline constexpr int ROW_MARGIN_Y = 4;
inline constexpr int LABEL_MARGIN_LEFT = 6;
inline constexpr int LABEL_MARGIN_RIGHT = 4;
inline constexpr int WRAP_WIDTH = 235;
inline constexpr int EMPTY_MARGIN_Y = 24;
inline constexpr int WHEEL_STEP = 20; // pixels of one scroll step
// Around the buttons' texts: left, top, right, bottom.
inline constexpr QMargins CLOSE_PADDING{6, 0, 6, 0};
inline constexpr QMargins ADD_PADDING{12, 4, 12, 4};
inline constexpr QMargins CLEAR_PADDING{10, 4, 10, 4};
inline constexpr QMargins DELETE_PADDING{6, 2, 6, 2};
inline constexpr QMargins LINK_PADDING{2, 0, 2, 0};
// Every button keeps this much more around its padding for the keyboard focus ring.
inline constexpr QMargins FOCUS_RING{2, 2, 2, 2};
// The ring that marks where the keyboard is, whatever moved it there (a key,
// a click, the end of an edit): this wide, this far inside a button's edge or
// outside a check box. It is drawn in the control's own text colour, which
// each control's colours already make legible on its background (white on the
// blue of 新增, 4.5:1; the plan text's #202124 around a row's check box, 16:1).
inline constexpr int FOCUS_MARK_WIDTH = 2;
inline constexpr int FOCUS_MARK_GAP = 1;
// Draws that ring around a rectangle of the widget.
void draw_focus_mark(QPainter& painter, const QRect& around, const QColor& colour);

// "Microsoft YaHei UI" where it is installed, else a CJK font of the system.
QFont panel_font(int point_size, bool bold = false, bool strike_out = false);

// Every font the panel draws text in, the application's own (field and buttons)
// included, with a Latin and a Chinese character where it draws both: one opens
// the font's main file, the other what it falls back on for Chinese. Loaded one
// by one ahead of the panel, they spread the cost of opening the CJK font files.
struct FontSample {
    QFont font;
    QString text;
};
std::vector<FontSample> font_samples();
// Opens what drawing the sample needs, as the panel's widgets later will.
void load_font(const FontSample& sample);
// Reads the system's list of fonts, which the first font to be opened needs;
// safe on any thread.
void load_font_list();

// The light colours every control of the program is drawn in: Qt's own light
// palette, as its Fusion style shows it on a desktop without a colour scheme.
QPalette light_palette();
// One style, one palette and one font for the whole program, whatever the
// platform theme (a dark GTK or KDE theme, QT_STYLE_OVERRIDE) would choose: a
// theme's darker colours or larger font have no room in the fixed panel.
// Called before any window exists.
void use_light_look();
// Gives the widget and everything in it the light colours, whatever the
// system's colour scheme says, now or after a change: the field, the check
// boxes and the scrollbar never turn dark inside the light panel.
void pin_light_look(QWidget* widget);

// Fills the widget's background with a colour, and sets its text colour if given.
void set_colours(QWidget* widget, const QColor& background, const QColor& text = QColor());

} // namespace tovalo::theme
