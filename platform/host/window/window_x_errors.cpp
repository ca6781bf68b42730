#include "platform/host/window/window_x_errors.h"

#include <dlfcn.h>

#if __has_include(<X11/Xlib.h>) && __has_include(<X11/Xproto.h>)
#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace pc::host::window_x_errors {
namespace {

XErrorHandler previous = nullptr;  // Xlib's own unless a handler came first: prints and exits

int handle(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return previous ? previous(display, error) : 0;
}

}  // namespace

void install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // The library SDL loads for itself; kept loaded, as SDL's use of it outlives any window.
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!xlib) return;
    auto set_handler = reinterpret_cast<decltype(&XSetErrorHandler)>(::dlsym(xlib, "XSetErrorHandler"));
    if (set_handler) previous = set_handler(handle);
}

}  // namespace pc::host::window_x_errors

#else

namespace pc::host::window_x_errors {
void install() {}
}  // namespace pc::host::window_x_errors

#endif
