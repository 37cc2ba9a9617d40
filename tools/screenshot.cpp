// Saves the X screen, or a rectangle of it, as a PNG:
//   screenshot <file.png> [x y width height]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 6)
        return 2;
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    int x = 0, y = 0, width = -1, height = -1;
    if (argc == 6) {
        x = std::atoi(argv[2]);
        y = std::atoi(argv[3]);
        width = std::atoi(argv[4]);
        height = std::atoi(argv[5]);
    }
    return screen->grabWindow(0, x, y, width, height).save(QString::fromLocal8Bit(argv[1]), "PNG")
               ? 0
               : 1;
}
