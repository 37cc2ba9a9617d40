/*
 * Tests picture loading and its effect on the window. load_png reads the real asset but gives
 * nothing, and no Qt message or standard error output, for missing, empty, foreign, truncated,
 * directory or damaged files. load_picture prefers a name@<scale>x.png painted for the device
 * ratio, otherwise scales the 2x one without blending, and needs the 1x file. The Tovalo tests
 * check the tab, header and icon with pictures, without them, and with one picture path blocked by
 * a directory. The peek asset is checked for hard-edged alpha and the absence of the key colour at
 * every scale. MessageCounter counts Qt messages and captures file descriptor 2 while it is alive.
 */
#include "resources/images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>

#include "edge_window/tab_picture.h"
#include "support/tovalo_fixture.h"

namespace fs = std::filesystem;
using tovalo::load_png;

namespace {

// Counts every message Qt would print while it is alive, and catches what
// anything writes to the standard error stream meanwhile.
struct MessageCounter {
    // The previous Qt handler is kept, and descriptor 2 is duplicated so it can be restored later.
    explicit MessageCounter(const fs::path& capture)
        : previous(qInstallMessageHandler(&MessageCounter::count)), saved(::dup(2))
    {
        // Descriptor 2 is pointed at the truncated capture file, then the extra descriptor is
        // closed because 2 now holds the file.
        const int fd = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::close(fd);
    }
    // Restores the Qt handler and the original standard error.
    ~MessageCounter()
    {
        qInstallMessageHandler(previous);
        ::dup2(saved, 2);
        ::close(saved);
    }
    static void count(QtMsgType, const QMessageLogContext&, const QString&) { ++messages; }
    // A static member, so the plain function used as the handler can reach it.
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
        // Reads the whole asset into a string.
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    write(dir / "empty.png", "");
    write(dir / "text.png", "this is not a picture\n");
    write(dir / "truncated.png", png.substr(0, png.size() / 3));
    // The first 8 bytes are the PNG signature alone.
    write(dir / "header_only.png", png.substr(0, 8));
    fs::create_directories(dir / "folder.png");

    // Whole chunks, but one of them damaged: only the decoder can tell.
    std::string damaged = png;
    // XOR with 0x5a changes one byte after the header while keeping the file length the same.
    damaged[40] = static_cast<char>(damaged[40] ^ 0x5a);
    write(dir / "damaged.png", damaged);

    {
        // The counter's scope ends before the checks, so standard error is restored first.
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

TEST_F(Pictures, EachScaleGetsAPicturePaintedForItOrOneScaledWithoutBlending)
{
    // A two-colour picture at 1x and at 2x, 4 x 6 logical pixels.
    const auto write = [&](const fs::path& path, int scale) {
        // The left half is one colour and the right half magenta; at 2x this is 8 x 12 pixels.
        QImage image(4 * scale, 6 * scale, QImage::Format_ARGB32);
        image.fill(QColor("#ff00ff"));
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width() / 2; ++x)
                image.setPixelColor(x, y, QColor("#e4572e"));
        ASSERT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    };
    const fs::path one = dir / "pic.png";
    write(one, 1);
    write(dir / "pic@2x.png", 2);
    EXPECT_EQ(tovalo::scaled_picture_path(one, 1.25), dir / "pic@1.25x.png");
    EXPECT_EQ(tovalo::scaled_picture_path(one, 2), dir / "pic@2x.png");
    struct Case {
        double ratio;
        QSize device;
    };
    // Device size is the logical 4 x 6 times the ratio: 1.5 gives 6 x 9 from the 8 x 12 picture,
    // and 3 gives 12 x 18.
    const Case cases[] = {
        {1, {4, 6}},
        {2, {8, 12}},  // painted for the scale
        {1.5, {6, 9}}, // the 2x one, scaled down
        {3, {12, 18}}, // nothing larger: the 2x one, scaled up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const auto picture = tovalo::load_picture(one, c.ratio);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->size(), c.device);
        EXPECT_EQ(picture->deviceIndependentSize(), QSizeF(4, 6)) << "the logical size stays";
        const QImage image = picture->toImage();
        // Every pixel must be one of the two colours; any smoothing would leave mixed colours
        // along the edge.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                ASSERT_TRUE(colour == QColor("#ff00ff") || colour == QColor("#e4572e"))
                    << x << "," << y << ": a blended colour";
            }
    }
    // Without the 1x picture there is no picture, whatever else is there.
    fs::remove(one);
    EXPECT_FALSE(tovalo::load_picture(one, 2).has_value());
}

TEST_F(Pictures, MissingPicturesGiveAPlainTabAndNoHeaderPicture)
{
    make({}, false);
    EXPECT_EQ(tab()->palette().color(QPalette::Window), QColor("#8ab4f8"));
    EXPECT_TRUE(tab()->findChildren<tovalo::TabPicture*>().isEmpty());
    for (const QLabel* label : body()->findChildren<QLabel*>())
        EXPECT_TRUE(label->pixmap().isNull());
    // Any icon must not come from the mascot picture.
    EXPECT_TRUE(window->windowIcon().isNull() ||
                window->windowIcon().cacheKey() != QIcon(*tovalo::load_png(real_png())).cacheKey());
    EXPECT_EQ(window->geometry(), QRect(744, 70, 56, 88)); // starts as usual
}

TEST_F(Pictures, ADirectoryInPlaceOfOnePictureLeavesTheOther)
{
    const fs::path resources = dir / "res";
    // A directory where the mascot picture should be, next to a real peek picture.
    fs::create_directories(resources / "assets" / "mascot_crayfish_72.png");
    fs::copy_file(fs::path(TOVALO_SOURCE_DIR) / "assets" / "mascot_crayfish_peek.png",
                  resources / "assets" / "mascot_crayfish_peek.png");
    tovalo::testing::VirtualClock clock2;
    tovalo::Tovalo w(resources, std::make_unique<tovalo::PlanStore>(data_file), &clock2);
    w.ensure_panel();
    const auto* tab = w.findChild<QWidget*>("tab");
    // With the peek picture the tab takes the magenta key colour.
    EXPECT_EQ(tab->palette().color(QPalette::Window), QColor("#ff00ff"));
    EXPECT_EQ(tab->findChildren<tovalo::TabPicture*>().size(), 1) << "the peek picture";
    for (const QLabel* label : w.findChild<QWidget*>("body")->findChildren<QLabel*>())
        EXPECT_TRUE(label->pixmap().isNull()) << "no header picture";
}

TEST_F(Pictures, WithPicturesTheTabShowsThePeekPictureOnTheKeyColour)
{
    make();
    EXPECT_EQ(tab()->palette().color(QPalette::Window), QColor("#ff00ff"));
    const auto labels = tab()->findChildren<tovalo::TabPicture*>();
    ASSERT_EQ(labels.size(), 1);
    // The picture fills the whole 56 x 88 tab.
    EXPECT_EQ(labels[0]->geometry(), QRect(0, 0, 56, 88)); // covers the whole tab
    EXPECT_EQ(labels[0]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(window->windowIcon().isNull());
}

TEST(PeekPicture, EveryPixelIsOpaqueOrTransparentAndNoneIsTheKeyColourAtEveryScale)
{
    // "" is the 1x file; the other names carry their scale.
    for (const char* name : {"", "@1.25x", "@1.5x", "@2x", "@3x"}) {
        SCOPED_TRACE(name);
        const QImage image(QString::fromUtf8(TOVALO_SOURCE_DIR "/assets/mascot_crayfish_peek") +
                           name + ".png");
        // "@1.25x" becomes "1.25x" and then "1.25", which is read as 1.25.
        const double scale = *name ? QString(name).mid(1).chopped(1).toDouble() : 1.0;
        // The size is 56 x 88 times the scale, rounded; at 1.25 that is 70 x 110.
        ASSERT_EQ(image.size(), QSize(qRound(56 * scale), qRound(88 * scale)));
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Alpha is only 0 or 255, and no pixel is exactly the magenta key colour.
                ASSERT_TRUE(qAlpha(p) == 0 || qAlpha(p) == 255) << x << "," << y;
                ASSERT_NE(p, qRgb(255, 0, 255));
                opaque += qAlpha(p) == 255 ? 1 : 0;
            }
        }
        // More than a fifth of the pixels must be opaque.
        EXPECT_GT(opaque, image.width() * image.height() / 5); // a picture, not an empty frame
    }
}
