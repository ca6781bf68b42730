// Walks beneath a drive's root through held directory descriptors. Each step opens one name
// relative to a directory already reached and never lets the host follow a link; links are read
// and followed here, only as far as they stay beneath the root. A directory held since it was
// entered is checked to lie beneath the root still, by climbing ".." from it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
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

struct dir_identity {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const dir_identity&, const dir_identity&) = default;
};
dir_identity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

// A directory one check has already found beneath the drive's root, or not.
struct placed {
    dir_identity dir;
    bool beneath = false;
};

// Each step up adds "../" to the path climbed; a path holds at most PATH_MAX bytes.
constexpr size_t climb_steps_max = (PATH_MAX - 1) / 3;

// "..", "../.." and so on: the ancestor `steps` up.
std::string up_path(size_t steps) {
    std::string up;
    for (size_t i = 0; i < steps; ++i) up += i == 0 ? ".." : "/..";
    return up;
}

// Whether the directory held by `fd` (identity `start`) still lies beneath `root`. Each ancestor
// is looked at by one lookup of "..", "../.." and so on from it, so a root found is the root the
// directory lay beneath at that instant. First the one `depth` up, where the root is when the
// directory is where its path says; else every ancestor in turn, until the root, or the host's
// own root (whose ".." is itself), or a directory `known` already places. Every directory passed
// lies on the same side, so each is placed for the next climb of the same check.
bool climbs_to(int fd, const dir_identity& start, size_t depth, const dir_identity& root, std::vector<placed>& known) {
    const auto place = [&](const dir_identity& d) {
        return std::find_if(known.begin(), known.end(), [&](const placed& p) { return p.dir == d; });
    };
    if (const auto k = place(start); k != known.end()) return k->beneath;
    struct stat st {};
    if (depth > 0 && depth <= climb_steps_max && ::fstatat(fd, up_path(depth).c_str(), &st, 0) == 0 &&
        identity_of(st) == root) {
        known.push_back({start, true});
        return true;
    }
    std::vector<dir_identity> passed;
    const auto answer = [&](bool beneath) {
        for (const dir_identity& d : passed) known.push_back({d, beneath});
        return beneath;
    };
    std::string up;
    dir_identity here = start;
    while (passed.size() < climb_steps_max) {
        if (here == root) return answer(true);
        if (const auto k = place(here); k != known.end()) return answer(k->beneath);
        passed.push_back(here);
        up += up.empty() ? ".." : "/..";
        // An ancestor that cannot be looked at leaves the directory unplaced: not beneath.
        if (::fstatat(fd, up.c_str(), &st, 0) != 0) return false;
        if (identity_of(st) == here) return answer(false);
        here = identity_of(st);
    }
    return false;
}

// Whether the archive file a level opened is still the entry its name shows in the directory
// `before` ends in: a file cannot be climbed from, so one moved or renamed is taken as gone.
bool archive_still_named(int drive, const std::vector<level>& before, const level& l) {
    struct stat held {};
    reached now;
    if (::fstat(l.archive->bytes->fd, &held) != 0 || !reach(drive, before, l.name.host_name, now)) return false;
    return identity_of(now.st) == identity_of(held);
}

}  // namespace

host_fd::~host_fd() {
    if (fd >= 0) ::close(fd);
}

dir_handle hold(int fd) { return fd < 0 ? nullptr : std::make_shared<const host_fd>(fd); }

const dir_handle& dir_of(int drive, const std::vector<level>& levels) {
    return levels.empty() ? drives[drive].root_dir : levels.back().dir;
}

namespace {

// Whether the levels of one path are still on their drive, level by level, each looked at once.
class drive_check {
public:
    drive_check(int drive, const std::vector<level>& levels)
        : drive_(drive), levels_(levels), verdict_(levels.size(), unknown) {}

    // Whether the first `n` levels still name a place on the drive: the directory among them that
    // is used (the last), and every archive file opened below it.
    bool usable(size_t n) {
        size_t i = n;
        while (i > 0 && !levels_[i - 1].dir) {
            if (!on_drive(--i)) return false;
        }
        return i == 0 || on_drive(i - 1);
    }

private:
    enum : int8_t { unknown = -1, no = 0, yes = 1 };

    bool on_drive(size_t i) {
        if (verdict_[i] == unknown) verdict_[i] = look_at(i) ? yes : no;
        return verdict_[i] == yes;
    }

    bool look_at(size_t i) {
        const level& l = levels_[i];
        // A folder of an archive lasts while the archive file does; extracted bytes always do.
        if (l.archive) {
            return !l.archive->on_drive || l.node != 0 ||
                   archive_still_named(drive_, std::vector<level>(levels_.begin(), levels_.begin() + i), l);
        }
        struct stat st {};
        if (::fstat(l.dir->fd, &st) != 0 || st.st_nlink == 0) return false;  // removed
        const drive_state& d = drives[drive_];
        if (d.root == d.root.root_path()) return true;  // the host's root: everything is beneath it
        return climbs_to(l.dir->fd, identity_of(st), i + 1, {d.root_device, d.root_inode}, known_);
    }

    int drive_;
    const std::vector<level>& levels_;
    std::vector<int8_t> verdict_;
    std::vector<placed> known_;
};

}  // namespace

size_t levels_on_drive(int drive, const std::vector<level>& levels) {
    drive_check check(drive, levels);
    size_t n = levels.size();
    while (n > 0 && !check.usable(n)) --n;
    return n;
}

void keep_existing(int drive, std::vector<level>& levels) { levels.resize(levels_on_drive(drive, levels)); }

bool reach(int drive, const std::vector<level>& at, const std::string& host_name, reached& out) {
    if (host_name.empty() || host_name == "." || host_name == ".." || host_name.find('/') != std::string::npos) {
        return false;
    }
    int links = 0;
    return step(drive, at, host_name, out, links);
}

}  // namespace pc::dos
