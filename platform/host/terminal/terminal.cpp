#include "platform/host/host.h"

namespace pc::host {

std::unique_ptr<backend> make_terminal_backend(const options&, std::string& error) {
    error = "the terminal display is not available yet";
    return nullptr;
}

}  // namespace pc::host
