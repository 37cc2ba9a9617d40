#pragma once

#include <functional>

#include <QObject>

class QWidget;

namespace tovalo {

// While the panel is in, no key reaches its elements, and Tab or Shift+Tab
// moves the keyboard into none of them. The note may hold the keyboard with
// its panel in (Esc with no other window to give it back to, a bare desktop,
// the editor closed meanwhile): a key meant for nothing then never adds a plan,
// ticks one or presses ×. The tab keeps its own keys, as its menu key.
class CollapsedKeys final : public QObject {
public:
    // out: the panel is out or on its way out; panel: the panel once built.
    CollapsedKeys(const QWidget& window, std::function<bool()> out,
                  std::function<const QWidget*()> panel, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QWidget& _window;
    std::function<bool()> _out;
    std::function<const QWidget*()> _panel;
};

} // namespace tovalo
