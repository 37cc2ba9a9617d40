#include "resources/images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>

#include "support/tovalo_fixture.h"

namespace fs = std::filesystem;
using tovalo::load_png;

namespace {

// Counts every message Qt would print while it is alive, and catches what
// anything writes to the standard error stream meanwhile.
struct MessageCounter {
    explicit MessageCounter(const fs::path& capture)
        : previous(qInstallMessageHandler(&MessageCounter::count)), saved(::dup(2))
    {
        const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~MessageCounter()
    {
        qInstallMessageHandler(previous);
        ::dup2(saved, 2);
        ::close(saved);
    }
    static void count(QtMsgType, const QMessageLogContext&, const QString&) { ++messages; }
    static inline int messages = 0;
    QtMessageHandler previous;
    int saved;
};

class Pictures : public tovalo::testing::TovaloFixture {
protected:
    fs::path real_png() const
    {
        return fs::path(TOVALO_SOURCE_DIR) / "assets" / "mascot_crayfish_72.png";
    }
    void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

} // namespace

TEST_F(Pictures, LoadsThePng)
{
    const auto picture = load_png(real_png());
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->size(), QSize(72, 72));
}

TEST_F(Pictures, AnythingElseGivesNoPictureAndNoMessage)
{
    std::string png;
    {
        std::ifstream in(real_png(), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    write(dir / "empty.png", "");
    write(dir / "text.png", "this is not a picture\n");
    write(dir / "truncated.png", png.substr(0, png.size() / 3));
    write(dir / "header_only.png", png.substr(0, 8));
    fs::create_directories(dir / "folder.png");

    // Whole chunks, but one of them damaged: only the decoder can tell.
    std::string damaged = png;
    damaged[40] = static_cast<char>(damaged[40] ^ 0x5a);
    write(dir / "damaged.png", damaged);

    {
        MessageCounter counter(dir / "stderr.txt");
        for (const char* name : {"missing.png", "empty.png", "text.png", "truncated.png",
                                 "header_only.png", "folder.png", "damaged.png"}) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(load_png(dir / name).has_value());
        }
    }
    EXPECT_EQ(MessageCounter::messages, 0);
    EXPECT_EQ(fs::file_size(dir / "stderr.txt"), 0u);
}

TEST_F(Pictures, MissingPicturesGiveAPlainTabAndNoHeaderPicture)
{
    make({}, false);
    EXPECT_EQ(tab()->palette().color(QPalette::Window), QColor("#8ab4f8"));
    EXPECT_TRUE(tab()->findChildren<QLabel*>().isEmpty());
    for (const QLabel* label : body()->findChildren<QLabel*>())
        EXPECT_TRUE(label->pixmap().isNull());
    EXPECT_TRUE(window->windowIcon().isNull() ||
                window->windowIcon().cacheKey() != QIcon(*tovalo::load_png(real_png())).cacheKey());
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88)); // starts as usual
}

TEST_F(Pictures, ADirectoryInPlaceOfOnePictureLeavesTheOther)
{
    const fs::path resources = dir / "res";
    fs::create_directories(resources / "assets" / "mascot_crayfish_72.png");
    fs::copy_file(fs::path(TOVALO_SOURCE_DIR) / "assets" / "mascot_crayfish_peek.png",
                  resources / "assets" / "mascot_crayfish_peek.png");
    tovalo::RESOURCE_DIR = resources;
    tovalo::testing::VirtualClock clock2;
    tovalo::Tovalo w(&clock2, std::make_unique<tovalo::PlanStore>(data_file));
    w.ensure_panel();
    const auto* tab = w.findChild<QWidget*>("tab");
    EXPECT_EQ(tab->palette().color(QPalette::Window), QColor("#ff00ff"));
    ASSERT_EQ(tab->findChildren<QLabel*>().size(), 1);
    EXPECT_FALSE(tab->findChildren<QLabel*>()[0]->pixmap().isNull()) << "the peek picture";
    for (const QLabel* label : w.findChild<QWidget*>("body")->findChildren<QLabel*>())
        EXPECT_TRUE(label->pixmap().isNull()) << "no header picture";
}

TEST_F(Pictures, WithPicturesTheTabShowsThePeekPictureOnTheKeyColour)
{
    make();
    EXPECT_EQ(tab()->palette().color(QPalette::Window), QColor("#ff00ff"));
    const auto labels = tab()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->geometry(), QRect(0, 0, 56, 88)); // covers the whole tab
    EXPECT_EQ(labels[0]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST(PeekPicture, EveryPixelIsOpaqueOrTransparentAndNoneIsTheKeyColour)
{
    const QImage image(QString::fromUtf8(TOVALO_SOURCE_DIR "/assets/mascot_crayfish_peek.png"));
    ASSERT_EQ(image.size(), QSize(56, 88));
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            ASSERT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255) << x << "," << y;
            ASSERT_NE(p, qRgb(255, 0, 255));
            opaque += qAlpha(p) == 255 ? 1 : 0;
        }
    }
    EXPECT_GT(opaque, 56 * 88 / 5); // a picture, not an empty frame
}
