#include "resources/images.h"

#include <cmath>
#include <iterator>
#include <vector>

#include <QFile>
#include <QImageReader>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tovalo {

namespace {

// A PNG starts with its 8-byte signature and ends with its IEND chunk. Checking
// both first keeps files that are no complete PNG away from the decoder.
bool looks_like_complete_png(QFile& file)
{
    static constexpr char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
    static constexpr char IEND[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    const qint64 size = file.size();
    if (size < 8 + 12 || file.peek(8) != QByteArray(SIGNATURE, 8))
        return false;
    if (!file.seek(size - 12) || file.read(12) != QByteArray(IEND, 12))
        return false;
    return file.seek(0);
}

// libpng writes its errors straight to the standard error stream; the program
// reports nothing, so that stream is closed while a picture is decoded.
class QuietStderr {
public:
#ifndef _WIN32
    QuietStderr() : _saved(::dup(2))
    {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 2);
            ::close(null);
        }
    }
    ~QuietStderr()
    {
        if (_saved >= 0) {
            ::dup2(_saved, 2);
            ::close(_saved);
        }
    }

private:
    int _saved;
#endif
};

} // namespace

std::optional<QPixmap> load_png(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error)
        return std::nullopt;
    QFile file(QString::fromStdU16String(path.u16string()));
    if (!file.open(QIODevice::ReadOnly) || !looks_like_complete_png(file))
        return std::nullopt;
    QImage image;
    {
        [[maybe_unused]] const QuietStderr quiet; // empty on Windows
        QImageReader reader(&file, "png");
        // PNG is built into Qt; asking every image plugin whether it reads PNG
        // would load them all (JPEG, GIF, ICO) for nothing.
        reader.setAutoDetectImageFormat(false);
        if (!reader.read(&image))
            return std::nullopt;
    }
    if (image.isNull())
        return std::nullopt;
    return QPixmap::fromImage(std::move(image));
}

std::filesystem::path scaled_picture_path(const std::filesystem::path& path, double scale)
{
    std::filesystem::path scaled = path.parent_path() / path.stem();
    scaled += "@" + QString::number(scale).toStdString() + "x";
    scaled += path.extension();
    return scaled;
}

namespace {

constexpr double SAME_SCALE = 1e-3;

// One picture pixel per screen pixel at this ratio, the logical size kept.
QPixmap fit(QPixmap picture, double painted_scale, double device_pixel_ratio)
{
    if (std::abs(painted_scale - device_pixel_ratio) > SAME_SCALE) {
        const QSizeF logical = QSizeF(picture.size()) / painted_scale;
        picture = picture.scaled((logical * device_pixel_ratio).toSize(), Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation);
    }
    picture.setDevicePixelRatio(device_pixel_ratio);
    return picture;
}

} // namespace

std::optional<QPixmap> load_picture(const std::filesystem::path& path, double device_pixel_ratio)
{
    // The 1x picture decides whether there is a picture at all.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    if (device_pixel_ratio > 1 + SAME_SCALE) {
        // The nearest painted scale at or above the ratio, then those below it.
        std::vector<double> order;
        for (const double scale : PICTURE_SCALES)
            if (scale + SAME_SCALE >= device_pixel_ratio)
                order.push_back(scale);
        for (auto it = std::rbegin(PICTURE_SCALES); it != std::rend(PICTURE_SCALES); ++it)
            if (*it + SAME_SCALE < device_pixel_ratio)
                order.push_back(*it);
        for (const double scale : order) {
            if (auto picture = load_png(scaled_picture_path(path, scale)))
                return fit(std::move(*picture), scale, device_pixel_ratio);
        }
    }
    auto picture = load_png(path);
    if (!picture)
        return std::nullopt;
    if (device_pixel_ratio <= 1 + SAME_SCALE)
        return picture;
    return fit(std::move(*picture), 1, device_pixel_ratio);
}

} // namespace tovalo
