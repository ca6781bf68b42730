// The DOS form of a path typed on the host, as a program's command line gives it.
#include <system_error>

#include "platform/dos/dos.h"

namespace pc {

std::string dos_path_of_argument(const char* argument) {
    std::string name = argument;
    if (name.empty() || !host_path_of(argument).empty()) return name;
    std::error_code ec;
    const std::filesystem::path on_host = std::filesystem::absolute(name, ec);
    if (ec) return name;
    // A path into an archive exists on the host only as far as the archive: the rest is taken as
    // DOS names inside it.
    std::filesystem::path there = on_host, inside;
    while (!std::filesystem::exists(there, ec) && there.has_relative_path()) {
        inside = inside.empty() ? there.filename() : there.filename() / inside;
        there = there.parent_path();
    }
    std::string dos = dos_path_of(there);
    if (dos.empty()) return name;
    for (const auto& part : inside) {
        if (dos.back() != '\\') dos += '\\';
        dos += part.string();
    }
    return dos;
}

}  // namespace pc
