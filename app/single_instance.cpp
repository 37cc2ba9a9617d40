#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace tovalo {

namespace {
constexpr char REQUEST[] = "show\n";
}

QString SingleInstance::key(const std::filesystem::path& app_dir)
{
    // The home directory stands for the user: two users of one copy each run their own.
    const QByteArray identity = QString::fromStdU16String(app_dir.generic_u16string()).toUtf8() +
                                '\0' + QDir::homePath().toUtf8();
    return QStringLiteral("tovalo-") +
           QString::fromLatin1(
               QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(24));
}

SingleInstance::SingleInstance(const std::filesystem::path& app_dir) : _key(key(app_dir))
{
    // A lock file, not the socket alone: the lock of a copy that crashed is found
    // stale (its process is gone) and taken over, and two copies started at the
    // same moment cannot both win.
    _lock = std::make_unique<QLockFile>(QDir::temp().filePath(_key + ".lock"));
    _lock->setStaleLockTime(0);
    _primary = _lock->tryLock(0);
    if (!_primary)
        return;
    QLocalServer::removeServer(_key); // a socket left behind by a crash
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    _server->listen(_key);
    QObject::connect(_server.get(), &QLocalServer::newConnection, _server.get(), [this] {
        while (QLocalSocket* client = _server->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client,
                             &QLocalSocket::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (!client->canReadLine())
                    return;
                if (client->readLine() == REQUEST && _handler)
                    _handler();
                client->write("ok\n");
                client->flush();
                client->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::notify_running() const
{
    // The running copy may still be starting: try for a short while.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        QLocalSocket socket;
        socket.connectToServer(_key);
        if (socket.waitForConnected(500)) {
            socket.write(REQUEST);
            socket.flush();
            return socket.waitForReadyRead(2000) && socket.readLine() == "ok\n";
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::on_activate(std::function<void()> handler)
{
    _handler = std::move(handler);
}

} // namespace tovalo
