// Walks beneath a drive's root through held directory descriptors. Each step opens one name
// relative to a directory already reached and never lets the host follow a link; links are read
// and followed here, only as far as they stay beneath the root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string_view>

#include "platform/dos/archive.h"
#include "platform/dos/files.h"

namespace pc::dos {
namespace {

constexpr int links_followed_max = 40;  // as many as the host's own lookup follows

bool step(int drive, const std::vector<level>& at, std::string_view name, reached& out, int& links);

// A link's target in its own directory `at`. An absolute one counts only when it names a place
// beneath the root (on C:, the host's root, every place does).
bool follow(int drive, std::vector<level> at, std::string_view target, reached& out, int& links) {
    const drive_state& d = drives[drive];
    const bool whole_host = d.root == d.root.root_path();
    if (target.starts_with('/')) {
        const std::string_view root = d.root.native();
        if (!whole_host) {
            if (!target.starts_with(root) || (target.size() > root.size() && target[root.size()] != '/')) return false;
            target.remove_prefix(root.size());
        }
        at.clear();
    }
    while (!target.empty()) {
        const size_t slash = target.find('/');
        const std::string_view part = target.substr(0, slash);
        target.remove_prefix(slash == std::string_view::npos ? target.size() : slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (at.empty() && !whole_host) return false;  // out of the drive
            if (!at.empty()) at.pop_back();
            continue;
        }
        reached next;
        if (!step(drive, at, part, next, links)) return false;
        if (slash == std::string_view::npos) {
            out = std::move(next);
            return true;
        }
        if (!next.dir) return false;  // only a directory has entries
        at.push_back({{std::string(part), {}}, std::move(next.dir), nullptr, 0});
    }
    // The target ends on a directory: "..", "." or a trailing slash.
    reached here;
    here.dir = dir_of(drive, at);
    if (::fstat(here.dir->fd, &here.st) != 0) return false;
    out = std::move(here);
    return true;
}

// Only a directory is held open: anything else is named by its directory and name, so it is
// looked at without opening it. A directory swapped for another object between the look and
// the open is not reached.
bool step(int drive, const std::vector<level>& at, std::string_view name, reached& out, int& links) {
    const dir_handle& parent = dir_of(drive, at);
    const std::string host_name(name);
    reached r;
    if (::fstatat(parent->fd, host_name.c_str(), &r.st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(r.st.st_mode)) {
        if (++links > links_followed_max) return false;
        std::array<char, PATH_MAX> text{};
        const ssize_t n = ::readlinkat(parent->fd, host_name.c_str(), text.data(), text.size());
        if (n <= 0 || static_cast<size_t>(n) >= text.size()) return false;
        return follow(drive, at, std::string_view(text.data(), static_cast<size_t>(n)), out, links);
    }
    if (S_ISDIR(r.st.st_mode)) {
        r.dir = hold(::openat(parent->fd, host_name.c_str(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC));
        struct stat opened {};
        if (!r.dir || ::fstat(r.dir->fd, &opened) != 0 || opened.st_dev != r.st.st_dev || opened.st_ino != r.st.st_ino)
            return false;
        r.st = opened;
    } else {
        r.holder = parent;
        r.name = host_name;
    }
    out = std::move(r);
    return true;
}

}  // namespace

host_fd::~host_fd() {
    if (fd >= 0) ::close(fd);
}

dir_handle hold(int fd) { return fd < 0 ? nullptr : std::make_shared<const host_fd>(fd); }

const dir_handle& dir_of(int drive, const std::vector<level>& levels) {
    return levels.empty() ? drives[drive].root_dir : levels.back().dir;
}

void keep_existing(std::vector<level>& levels) {
    for (size_t i = 0; i < levels.size(); ++i) {
        // A folder of an archive lasts while the archive file does; extracted bytes always do.
        const dir_handle& held = levels[i].archive ? levels[i].archive->bytes : levels[i].dir;
        if (levels[i].archive && !levels[i].archive->on_drive) continue;
        struct stat st {};
        if (::fstat(held->fd, &st) != 0 || st.st_nlink == 0) {
            levels.resize(i);
            return;
        }
    }
}

bool reach(int drive, const std::vector<level>& at, const std::string& host_name, reached& out) {
    if (host_name.empty() || host_name == "." || host_name == ".." || host_name.find('/') != std::string::npos) {
        return false;
    }
    int links = 0;
    return step(drive, at, host_name, out, links);
}

}  // namespace pc::dos
