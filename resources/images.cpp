#include "resources/images.h"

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
        const QuietStderr quiet;
        QImageReader reader(&file, "png");
        if (!reader.read(&image))
            return std::nullopt;
    }
    if (image.isNull())
        return std::nullopt;
    return QPixmap::fromImage(std::move(image));
}

} // namespace tovalo
