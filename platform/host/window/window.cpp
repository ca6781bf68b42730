#include "platform/host/host.h"

namespace pc::host {

std::unique_ptr<backend> make_window_backend(const options&, const program_info&, std::string& error) {
    error = "the window display is not available yet";
    return nullptr;
}

}  // namespace pc::host
