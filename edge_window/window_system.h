#pragma once

namespace tovalo::window_system {

// Sends the requests queued for the window system at once, without waiting for
// an answer. X11 otherwise keeps them until the event loop next waits; Windows
// queues none, and there this does nothing.
void send_queued();

} // namespace tovalo::window_system
