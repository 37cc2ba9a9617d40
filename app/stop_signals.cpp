/*
 * Turns the stop signals into a quit of the event loop through a socket pair: the handler writes a
 * byte to one end, and a notifier on the other, run by the event loop, drains it and calls quit.
 */
#include "app/stop_signals.h"

#include <QCoreApplication>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#endif

namespace tovalo {

#ifdef _WIN32

void quit_on_stop_signals(QCoreApplication&) {}

#else

namespace {
int signal_pipe[2] = {-1, -1};

void on_signal(int)
{
    // Only async-signal-safe calls here: the event loop does the rest.
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signal_pipe[0], &byte, 1);
}
} // namespace

void quit_on_stop_signals(QCoreApplication& app)
{
    // Nonblocking, so the handler never stalls on a full buffer and the drain loop ends once
    // nothing is left; without the pair no handler is installed.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signal_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signal_pipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        while (::read(signal_pipe[1], &byte, 1) > 0) {
        }
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

#endif

} // namespace tovalo
