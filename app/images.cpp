#include "app/images.h"

#include <QFile>
#include <QImageReader>

namespace tovalo {

std::optional<QPixmap> load_png(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error) || error)
        return std::nullopt;
    const QString name = QString::fromStdU16String(path.u16string());
    QFile file(name);
    // A PNG starts with its 8-byte signature; checking it first keeps the decoder,
    // and whatever it would log, away from files that are not pictures at all.
    static constexpr char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
    if (!file.open(QIODevice::ReadOnly) || file.peek(8) != QByteArray(SIGNATURE, 8))
        return std::nullopt;
    QImageReader reader(&file, "png");
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return QPixmap::fromImage(std::move(image));
}

} // namespace tovalo
