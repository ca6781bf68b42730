// X errors the window host lives with. SDL sends itself a wakeup message on a second X
// connection whenever an event arrives while it waits; when that event closes the window, the
// window can be destroyed on the first connection before the server has read the message from the
// second, and Xlib's own handler then ends the process with "BadWindow" instead of letting the
// run end in order.
#pragma once

namespace pc::host::window_x_errors {

// Puts a handler in front of Xlib's, once, before SDL opens its connections (so that SDL keeps it
// when it hands the errors back at its end). The handler drops BadWindow on SendEvent, a message
// to a window that no longer exists and had nowhere to go, and gives every other error to the
// handler that was there before. Does nothing where Xlib is not installed.
void install();

}  // namespace pc::host::window_x_errors
