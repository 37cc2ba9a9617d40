/*
 * Builds the panel in steps. Each build_piece() call loads one font sample, then creates the
 * Panel's widgets, then fills it with the plans and returns it. complete() skips any fonts not yet
 * loaded and finishes at once. A low-priority thread reads the font list, and the destructor waits
 * for it.
 */
#include "panel/panel_builder.h"

#include <vector>

#include <QThread>

#include "panel/panel.h"
#include "panel/theme.h"

namespace tovalo {

PanelBuilder::PanelBuilder(const PlanModel& plans, std::optional<QPixmap> mascot_image,
                           int open_width, QWidget* parent)
    : _plans(plans), _mascot_image(std::move(mascot_image)), _open_width(open_width),
      _parent(parent)
{
}

PanelBuilder::~PanelBuilder()
{
    if (_font_list_reader)
        _font_list_reader->wait();
}

void PanelBuilder::read_font_list()
{
    if (_font_list_reader)
        return;
    _font_list_reader.reset(QThread::create([] { theme::load_font_list(); }));
    _font_list_reader->start(QThread::LowPriority);
}

Panel* PanelBuilder::build_piece()
{
    const std::vector<theme::FontSample> samples = theme::font_samples();
    // One font per call. With three samples, calls 1 to 3 load fonts, call 4 builds the widgets,
    // and call 5 fills the panel and returns it.
    if (_fonts_loaded < samples.size()) {
        theme::load_font(samples[_fonts_loaded++]);
        return nullptr;
    }
    if (!_panel) {
        build_widgets();
        return nullptr;
    }
    return fill();
}

Panel* PanelBuilder::complete()
{
    if (!_panel)
        build_widgets();
    return fill();
}

void PanelBuilder::build_widgets()
{
    _panel = new Panel(_plans, _mascot_image, _open_width, _parent);
}

Panel* PanelBuilder::fill()
{
    // The flag keeps show_plans() to one run, even when complete() follows build_piece().
    if (!_filled) {
        _panel->show_plans();
        _filled = true;
    }
    return _panel;
}

} // namespace tovalo
