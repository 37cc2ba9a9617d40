#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QPixmap>

class QThread;
class QWidget;

namespace tovalo {

class Panel;
class PlanModel;

// Builds the panel in pieces, so that the pointer and the keyboard are answered
// between them: the fonts one at a time (the first ones the system's list of
// fonts, read meanwhile on a thread of its own), then the panel's widgets, then
// their filling. The window decides when each piece runs.
class PanelBuilder {
public:
    // The panel goes into parent, hidden; it shows plans and the mascot's picture.
    PanelBuilder(const PlanModel& plans, std::optional<QPixmap> mascot_image, int open_width,
                 QWidget* parent);
    // Waits for the font list's thread.
    ~PanelBuilder();
    PanelBuilder(const PanelBuilder&) = delete;
    PanelBuilder& operator=(const PanelBuilder&) = delete;

    // Starts reading the system's list of fonts, at low priority.
    void read_font_list();
    // Builds the next piece; returns the panel once it is complete, else null.
    Panel* build_piece();
    // Builds whatever is left at once and returns the panel.
    Panel* complete();

private:
    void build_widgets();
    Panel* fill();

    const PlanModel& _plans;
    std::optional<QPixmap> _mascot_image;
    int _open_width;
    QWidget* _parent;
    std::size_t _fonts_loaded = 0; // of theme::font_samples()
    std::unique_ptr<QThread> _font_list_reader;
    Panel* _panel = nullptr; // once its widgets exist
    bool _filled = false;
};

} // namespace tovalo
