#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "edge_window/tovalo.h"
#include "panel/list_canvas.h"
#include "panel/list_frame.h"
#include "panel/plan_model.h"
#include "support/virtual_clock.h"

namespace tovalo::testing {

// A main window on a virtual clock, with its plan file in a directory of its own
// and its pictures from the source tree (or none).
class TovaloFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("tovalo-ui-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        data_file = dir / "plans.json";
    }
    void TearDown() override
    {
        // The last save done on the file thread before its folder goes.
        if (window)
            wait_for_file();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::filesystem::remove_all(dir);
    }

    // A window as the program makes it, with its panel built as the first slide
    // out builds it (unless lazy).
    void make(const std::string& plans_json = {}, bool with_pictures = true, bool lazy = false)
    {
        // A window made before is gone first, its last save done: it would be
        // another writer of the same file.
        if (window) {
            wait_for_file();
            window.reset();
        }
        if (!plans_json.empty())
            std::ofstream(data_file, std::ios::binary) << plans_json;
        window = std::make_unique<Tovalo>(
            with_pictures ? std::filesystem::path(TOVALO_SOURCE_DIR) : dir / "none",
            std::make_unique<PlanStore>(data_file, native_file_ops(), "\n"), &clock);
        window->show();
        if (!lazy)
            window->ensure_panel();
        QCoreApplication::processEvents();
    }

    // Waits, with a deadline, until the file thread has nothing left to do.
    void wait_for_file() const
    {
        QElapsedTimer waited;
        waited.start();
        while (model()->file_work_pending() && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    std::string file() const
    {
        wait_for_file();
        std::ifstream in(data_file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Runs every slide step and timer due within ms of virtual time.
    void advance(long ms)
    {
        clock.advance(ms);
        QCoreApplication::processEvents();
    }

    // The window's elements, found as a user's tools find them: by object name.
    template <typename T = QWidget> T* element(const char* name) const
    {
        return window->findChild<T*>(QLatin1String(name));
    }
    QWidget* tab() const { return element("tab"); }
    QWidget* body() const { return element("body"); }
    QLineEdit* entry() const { return element<QLineEdit>("entry"); }
    QLabel* count_label() const { return element<QLabel>("count_label"); }
    QWidget* list_container() const { return element("list_container"); }
    ListCanvas* list_canvas() const { return element<ListCanvas>("list_canvas"); }
    ListFrame* list_frame() const { return element<ListFrame>("list_frame"); }
    QScrollBar* list_scrollbar() const { return element<QScrollBar>("list_scrollbar"); }
    // The plans the window holds, and what its panel asks of them.
    PlanModel* model() const { return window->findChild<PlanModel*>(QStringLiteral("plans")); }
    const PlanList& plans() const { return model()->plans(); }

    // Activates the window as a click on it would, and waits for Qt to agree.
    void activate()
    {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // Another window takes the activation, as another program would.
    void focus_elsewhere()
    {
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    }

    // The 700 ms collapse is armed and has not fired.
    bool collapse_pending() const
    {
        return clock.pending_with_delay(AutoHide::COLLAPSE_DELAY_MS) > 0;
    }

    VirtualClock clock;
    std::filesystem::path dir;
    std::filesystem::path data_file;
    std::unique_ptr<Tovalo> window;
    QWidget other; // another program's window
};

} // namespace tovalo::testing
