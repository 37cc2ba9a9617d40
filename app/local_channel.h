#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

class QLocalServer;
class QSocketNotifier;

namespace tovalo {

// Where a later copy of the program reaches the running one: a Unix domain
// socket (a path) on Linux, a named pipe on Windows. A caller sends one line,
// "show", and the running copy answers "ok". On Linux this needs no more than
// QtCore: QtNetwork and the Kerberos libraries it brings would cost every start
// their loading and about a megabyte of memory for this one line.
class LocalChannel final {
public:
    LocalChannel();
    ~LocalChannel();
    LocalChannel(const LocalChannel&) = delete;
    LocalChannel& operator=(const LocalChannel&) = delete;

    // Listens at name, replacing what a crashed copy left there (the caller holds
    // the lock that makes it the only listener); false when something still
    // answers there. Every "show" calls on_show. Only this account may connect.
    bool listen(const QString& name, std::function<void()> on_show);
    // Where it listens: the socket's path on Linux; empty when not listening.
    QString full_name() const { return _full_name; }
    // Stops listening and removes the socket.
    void close();

    // From another copy: asks the one listening at name to show itself and waits
    // at most timeout_ms for its answer. False when nobody answered "ok".
    static bool ask(const QString& name, int timeout_ms);

    // How many callers are being answered at once, at most: a caller that never
    // finishes its line holds one place and nothing more.
    static constexpr int MAX_CALLERS = 8;
    // A request longer than this is not one of ours.
    static constexpr int MAX_LINE = 64;

private:
    QString _full_name;
    std::function<void()> _on_show;
#ifdef _WIN32
    std::unique_ptr<QLocalServer> _server;
#else
    struct Caller;
    void accept_callers();
    void read_caller(Caller& caller);
    void drop_caller(const Caller& caller);

    int _socket = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    std::vector<std::unique_ptr<Caller>> _callers;
#endif
};

} // namespace tovalo
