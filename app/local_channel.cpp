/*
 * Lets a later copy of the program ask the running one to show itself through a one-line exchange:
 * the caller sends "show\n", and the listener answers "ok\n" and hangs up. On Windows a
 * QLocalServer accepts clients and reads their lines. On Linux a nonblocking Unix socket is
 * watched by a QSocketNotifier: accept_callers keeps each connection as a Caller with its own
 * notifier, and read_caller gathers that caller's line, answers, drops the caller and then runs
 * on_show. Each listen first calls close, which the destructor also runs; on Linux close also
 * removes the socket's path. ask is static and blocking, and is meant for the other copy.
 */
#include "app/local_channel.h"

#include <algorithm>
#include <chrono>

#include <QFile>

#ifdef _WIN32
#include <QLocalServer>
#include <QLocalSocket>
#else
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace tovalo {

namespace {

// Both sides compare whole lines, newline included; the sizeof - 1 below leaves out the
// terminating zero.
constexpr char REQUEST[] = "show\n";
constexpr char ANSWER[] = "ok\n";

} // namespace

#ifdef _WIN32

LocalChannel::LocalChannel() = default;

LocalChannel::~LocalChannel()
{
    close();
}

bool LocalChannel::listen(const QString& name, std::function<void()> on_show)
{
    close();
    _on_show = std::move(on_show);
    QLocalServer::removeServer(name);
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(name)) {
        _server.reset();
        return false;
    }
    _full_name = _server->fullServerName();
    // The server is the connection's context, so resetting it in close also cuts off this handler
    // and the this it captures.
    QObject::connect(_server.get(), &QLocalServer::newConnection, _server.get(), [this] {
        while (QLocalSocket* client = _server->nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client,
                             &QLocalSocket::deleteLater);
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (!client->canReadLine())
                    return;
                if (client->readLine(MAX_LINE + 1) == REQUEST && _on_show)
                    _on_show();
                // Every complete line gets "ok", "show" or not, so an "ok" proves only that a
                // listener answered.
                client->write(ANSWER);
                client->flush();
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

void LocalChannel::close()
{
    if (_server)
        _server->close();
    _server.reset();
    _full_name.clear();
}

bool LocalChannel::ask(const QString& name, int timeout_ms)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    // Connecting may take at most 500 ms, and the answer may then take the whole timeout_ms again:
    // a timeout of 2000 can wait up to 2500 ms.
    if (!socket.waitForConnected(std::min(timeout_ms, 500)))
        return false;
    socket.write(REQUEST);
    socket.flush();
    return socket.waitForReadyRead(std::max(1, timeout_ms)) && socket.readLine() == ANSWER;
}

#else

// One connected caller, until its line is answered.
struct LocalChannel::Caller {
    int socket = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray line;
    // The notifier goes first, so it never watches a closed descriptor.
    ~Caller()
    {
        notifier.reset();
        ::close(socket);
    }
};

namespace {

bool socket_address(const QString& name, sockaddr_un& address)
{
    const QByteArray path = QFile::encodeName(name);
    // The address is zeroed first, so the last byte of sun_path stays the terminator; a path that
    // would fill it is refused.
    if (path.isEmpty() || path.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

int open_socket()
{
    // Nonblocking, so neither accept, recv nor connect can stall the event loop.
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

} // namespace

LocalChannel::LocalChannel() = default;

LocalChannel::~LocalChannel()
{
    close();
}

bool LocalChannel::listen(const QString& name, std::function<void()> on_show)
{
    close();
    sockaddr_un address{};
    if (!socket_address(name, address))
        return false;
    // Only the copy holding the lock gets here, so a socket of this name is one
    // left by a crash, unless somebody still answers on it: then it is not
    // ours to take. Anything else of that name is left alone.
    struct stat existing {};
    if (::lstat(address.sun_path, &existing) == 0 && S_ISSOCK(existing.st_mode)) {
        const int probe = open_socket();
        // A full queue (EAGAIN) is somebody listening too.
        const bool answers =
            probe >= 0 &&
            (::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
             errno == EAGAIN);
        if (probe >= 0)
            ::close(probe);
        if (answers)
            return false;
        ::unlink(address.sun_path);
    }
    _socket = open_socket();
    if (_socket < 0)
        return false;
    // The backlog matches MAX_CALLERS; on any failing step _socket is left at -1.
    if (::bind(_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(_socket, MAX_CALLERS) != 0) {
        ::close(_socket);
        _socket = -1;
        return false;
    }
    // Set only on success; close unlinks this path.
    _full_name = name;
    _on_show = std::move(on_show);
    _notifier = std::make_unique<QSocketNotifier>(_socket, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, _notifier.get(),
                     [this] { accept_callers(); });
    return true;
}

void LocalChannel::close()
{
    // Callers go first; their destructors close their descriptors.
    _callers.clear();
    _notifier.reset();
    if (_socket >= 0) {
        ::close(_socket);
        _socket = -1;
        ::unlink(QFile::encodeName(_full_name).constData());
    }
    _full_name.clear();
}

void LocalChannel::accept_callers()
{
    for (;;) {
        // Accepts until the queue is empty (accept4 fails), so one notification drains every
        // pending connection.
        const int socket = ::accept4(_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (socket < 0)
            return;
        // With 8 callers kept, a ninth connection drops the first, whose notifier is not the one
        // running here.
        if (_callers.size() >= static_cast<std::size_t>(MAX_CALLERS))
            _callers.erase(_callers.begin()); // the one waiting longest
        auto caller = std::make_unique<Caller>();
        caller->socket = socket;
        caller->notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        // The Caller's heap address survives vector growth, so the lambda's pointer stays valid
        // until drop_caller erases it.
        Caller* raw = caller.get();
        QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, raw->notifier.get(),
                         [this, raw] { read_caller(*raw); });
        _callers.push_back(std::move(caller));
    }
}

void LocalChannel::read_caller(Caller& caller)
{
    char buffer[MAX_LINE + 1];
    const ssize_t got = ::recv(caller.socket, buffer, sizeof buffer, 0);
    // A wakeup with nothing to read leaves the caller waiting.
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Zero bytes means the caller hung up.
    if (got <= 0) {
        drop_caller(caller);
        return;
    }
    caller.line.append(buffer, got);
    const qsizetype end = caller.line.indexOf('\n');
    if (end < 0) {
        // A caller still without a newline after 64 bytes is dropped.
        if (caller.line.size() > MAX_LINE)
            drop_caller(caller);
        return;
    }
    // Only bytes up to the first newline count: "show\r\n" does not match.
    const bool shows = caller.line.left(end + 1) == REQUEST;
    // A caller on a full socket gets no answer rather than blocking the program.
    [[maybe_unused]] const ssize_t sent =
        ::send(caller.socket, ANSWER, sizeof ANSWER - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    // The Caller is freed here, so shows is taken before, and on_show runs last with no caller
    // left to touch even if it closes the channel.
    drop_caller(caller);
    if (shows && _on_show)
        _on_show();
}

void LocalChannel::drop_caller(const Caller& caller)
{
    // Called from the caller's own notifier: its deletion waits for the event loop.
    const auto found = std::find_if(_callers.begin(), _callers.end(),
                                    [&caller](const auto& c) { return c.get() == &caller; });
    if (found == _callers.end())
        return;
    (*found)->notifier->setEnabled(false);
    (*found)->notifier.release()->deleteLater();
    _callers.erase(found);
}

bool LocalChannel::ask(const QString& name, int timeout_ms)
{
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole exchange: each poll waits only what remains.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    sockaddr_un address{};
    if (!socket_address(name, address))
        return false;
    const int socket = open_socket();
    if (socket < 0)
        return false;
    const auto finish = [socket](bool answered) {
        ::close(socket);
        return answered;
    };
    // A Unix socket connects at once or not at all (EAGAIN: its queue is full).
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return finish(false);
    if (::send(socket, REQUEST, sizeof REQUEST - 1, MSG_NOSIGNAL) != sizeof REQUEST - 1)
        return finish(false);
    QByteArray answer;
    // Stops at a newline or past 64 bytes; the answer is compared whole, so "ok\n" followed by
    // more fails.
    while (!answer.contains('\n') && answer.size() <= MAX_LINE) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{socket, POLLIN, 0};
        // A passed deadline becomes a zero wait, so poll returns 0 and ask gives false.
        const int ready = ::poll(&wait, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return finish(false);
        char buffer[MAX_LINE];
        const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (got <= 0)
            return finish(false);
        answer.append(buffer, got);
    }
    return finish(answer == ANSWER);
}

#endif

} // namespace tovalo
