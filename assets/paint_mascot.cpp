// Paints the crayfish mascot: the peek picture that fills the 56 x 88 tab, and
// the 72-pixel picture for the panel header and the window icon, each at every
// scale from the same drawing, so that no screen gets enlarged pixels.
//   paint_mascot <directory>   writes mascot_crayfish_peek.png, mascot_crayfish_72.png
//                              and their @1.25x, @1.5x, @2x and @3x versions, and
//                              tovalo.ico (16 to 256 pixels) for the Windows program
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const QColor SHELL("#e4572e");
const QColor SHELL_LIGHT("#f28a5b");
const QColor OUTLINE("#8c2f17");
const QColor EYE_WHITE("#ffffff");
const QColor PUPIL("#1f1f1f");
const QColor CHEEK("#f7b09a");

QPen outline(qreal width)
{
    return QPen(OUTLINE, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void eye(QPainter& p, QPointF at, qreal r)
{
    p.setPen(outline(1.5));
    p.setBrush(EYE_WHITE);
    p.drawEllipse(at, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(PUPIL);
    p.drawEllipse(at + QPointF(-r * 0.25, r * 0.1), r * 0.55, r * 0.55);
}

QPainterPath claw(QPointF base, qreal size, qreal angle_deg)
{
    // A pincer: a rounded palm with a notch cut out of its tip.
    QPainterPath palm;
    palm.addEllipse(QPointF(0, 0), size, size * 0.7);
    QPainterPath notch;
    notch.moveTo(-size * 1.1, -size * 0.05);
    notch.lineTo(-size * 0.2, size * 0.12);
    notch.lineTo(-size * 1.1, size * 0.45);
    notch.closeSubpath();
    QTransform t;
    t.translate(base.x(), base.y());
    t.rotate(angle_deg);
    return t.map(palm.subtracted(notch));
}

// The crayfish comes in from the right edge of the tab, the side of the screen edge.
QImage paint_peek(qreal scale)
{
    QImage image(qRound(56 * scale), qRound(88 * scale), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(scale, scale);
    // No antialiasing: every pixel is opaque or fully transparent, so no edge can
    // blend with the transparent key colour behind the picture.
    p.setRenderHint(QPainter::Antialiasing, false);

    p.setPen(QPen(OUTLINE, 1.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath antenna1(QPointF(26, 38));
    antenna1.cubicTo(QPointF(14, 26), QPointF(10, 14), QPointF(3, 6));
    QPainterPath antenna2(QPointF(30, 36));
    antenna2.cubicTo(QPointF(24, 22), QPointF(24, 12), QPointF(17, 3));
    p.drawPath(antenna1);
    p.drawPath(antenna2);

    // Legs under the shell.
    p.setPen(QPen(OUTLINE, 2));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(38 + i * 6, 62), QPointF(34 + i * 6, 70));

    // Arm and claw reaching out to the lower left.
    p.setPen(outline(2));
    p.setBrush(SHELL);
    QPainterPath arm;
    arm.moveTo(34, 56);
    arm.lineTo(22, 66);
    arm.lineTo(25, 70);
    arm.lineTo(37, 60);
    arm.closeSubpath();
    p.drawPath(arm);
    p.drawPath(claw(QPointF(15, 71), 10, 20));

    // Shell, cut by the right edge, and head.
    p.drawEllipse(QPointF(50, 50), 20, 15);
    p.setBrush(SHELL_LIGHT);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(47, 45), 9, 5);
    p.setPen(outline(2));
    p.setBrush(SHELL);
    p.drawEllipse(QPointF(32, 50), 12, 11);
    // Shell segments.
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(44, 36, 14, 28), 100 * 16, 160 * 16);
    p.drawArc(QRectF(50, 36, 14, 28), 100 * 16, 160 * 16);

    eye(p, QPointF(26, 42), 4.5);
    eye(p, QPointF(35, 40), 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(CHEEK);
    p.drawEllipse(QPointF(26, 54), 3, 2);
    p.setPen(outline(1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(27, 50, 8, 6), 200 * 16, 140 * 16);
    p.end();

    // Settle every pixel as opaque or transparent.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qAlpha(line[x]) >= 128 ? (line[x] | 0xFF000000u) : 0u;
    }
    return image;
}

QImage paint_72(qreal scale)
{
    QImage image(qRound(72 * scale), qRound(72 * scale), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(scale, scale);

    p.setPen(QPen(OUTLINE, 1.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath left(QPointF(31, 24));
    left.cubicTo(QPointF(24, 14), QPointF(18, 8), QPointF(8, 4));
    QPainterPath right(QPointF(41, 24));
    right.cubicTo(QPointF(48, 14), QPointF(54, 8), QPointF(64, 4));
    p.drawPath(left);
    p.drawPath(right);

    p.setPen(QPen(OUTLINE, 2.2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(27, 40 + i * 5), QPointF(20, 44 + i * 5));
        p.drawLine(QPointF(45, 40 + i * 5), QPointF(52, 44 + i * 5));
    }

    p.setPen(outline(2));
    p.setBrush(SHELL);
    // Arms and claws raised to both sides.
    p.drawLine(QPointF(27, 34), QPointF(17, 27));
    p.drawLine(QPointF(45, 34), QPointF(55, 27));
    p.drawPath(claw(QPointF(13, 21), 10, 60));
    p.drawPath(claw(QPointF(59, 21), 10, 120));

    // Tail fan, tail segments, body and head.
    QPainterPath fan;
    fan.moveTo(36, 60);
    fan.lineTo(26, 69);
    fan.quadTo(36, 72, 46, 69);
    fan.closeSubpath();
    p.drawPath(fan);
    p.drawEllipse(QPointF(36, 56), 7, 5);
    p.drawEllipse(QPointF(36, 49), 9, 6);
    p.drawEllipse(QPointF(36, 38), 11, 10);
    p.drawEllipse(QPointF(36, 28), 10, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(SHELL_LIGHT);
    p.drawEllipse(QPointF(33, 35), 4, 3);

    eye(p, QPointF(31, 25), 4);
    eye(p, QPointF(41, 25), 4);
    p.setPen(Qt::NoPen);
    p.setBrush(CHEEK);
    p.drawEllipse(QPointF(28.5, 31.5), 2.2, 1.5);
    p.drawEllipse(QPointF(43.5, 31.5), 2.2, 1.5);
    p.setPen(outline(1.4));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(33, 28, 6, 5), 200 * 16, 140 * 16);
    return image;
}

// An .ico of the header picture at each size, painted for the size, each entry
// a PNG as Windows reads them since Vista.
bool write_icon(const QString& path)
{
    const int sizes[] = {16, 24, 32, 48, 64, 256};
    QList<QByteArray> pngs;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!paint_72(size / 72.0).save(&buffer, "PNG"))
            return false;
        pngs.append(png);
    }
    QByteArray ico;
    const auto u16 = [&](int v) { ico.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](qint64 v) {
        u16(int(v & 0xFFFF));
        u16(int((v >> 16) & 0xFFFF));
    };
    u16(0); // reserved
    u16(1); // an icon
    u16(int(pngs.size()));
    qint64 offset = 6 + 16 * pngs.size();
    for (int i = 0; i < pngs.size(); ++i) {
        ico.append(char(sizes[i] == 256 ? 0 : sizes[i])); // 0 stands for 256
        ico.append(char(sizes[i] == 256 ? 0 : sizes[i]));
        ico.append(char(0)); // no palette
        ico.append(char(0));
        u16(1);  // planes
        u16(32); // bits per pixel
        u32(pngs[i].size());
        u32(offset);
        offset += pngs[i].size();
    }
    for (const QByteArray& png : pngs)
        ico.append(png);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    QGuiApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    // The scales the program looks for; keep in step with PICTURE_SCALES there.
    const struct {
        qreal scale;
        const char* suffix;
    } scales[] = {{1, ""}, {1.25, "@1.25x"}, {1.5, "@1.5x"}, {2, "@2x"}, {3, "@3x"}};
    bool ok = true;
    for (const auto& s : scales) {
        ok = ok &&
             paint_peek(s.scale).save(dir + "/mascot_crayfish_peek" + s.suffix + ".png", "PNG") &&
             paint_72(s.scale).save(dir + "/mascot_crayfish_72" + s.suffix + ".png", "PNG");
    }
    ok = ok && write_icon(dir + "/tovalo.ico");
    return ok ? 0 : 1;
}
