#pragma once

class QCoreApplication;

namespace tovalo {

// SIGTERM, SIGINT and SIGHUP (a logout, a service manager, Ctrl+C) end the
// event loop, so the program stops as after a normal quit and removes what it
// created. Does nothing on Windows, where the session's end arrives as a message.
void quit_on_stop_signals(QCoreApplication& app);

} // namespace tovalo
