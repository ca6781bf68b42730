// Outputs written through a descriptor of their folder: one name at a time, a temporary renamed
// into place, never a link followed.
#include "platform/dos/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos/files.h"
#include "platform/text/visible_text.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// What is at a name, for messages.
const char* kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISREG(mode)) return "a file";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

// Paths in messages come from the user and from packs: no control byte may reach the terminal.
std::string shown(const fs::path& p) { return visible_text(p.string()); }

bool single_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

// Every byte of `bytes` to `fd`; false with errno set.
bool write_all(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
}

// A temporary's name: hidden, so that no walk and no listing of outputs takes it for one, and
// unique among the threads and runs writing into one folder (a clash is tried again).
std::string temporary_name() {
    static std::atomic<uint64_t> next{0};
    return ".output-" + std::to_string(::getpid()) + "-" + std::to_string(next++) + ".tmp";
}

constexpr int name_tries = 100;

// Whether a nameless file can be given a name: through /proc, which a mount namespace may cover.
bool nameless_files_named() {
    static const bool can = ::access("/proc/self/fd", F_OK) == 0;
    return can;
}

// `bytes` into a new file with no name in `dir`, left open: a run killed before it is named
// leaves nothing. -1 where the file system makes no nameless files or they cannot be named
// (`unsupported` set), or with errno set when the bytes cannot be written.
int write_nameless(int dir, std::span<const uint8_t> bytes, bool& unsupported) {
    unsupported = true;
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    if (!nameless_files_named()) return -1;
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    unsupported = false;
    if (!write_all(fd, bytes)) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
#else
    (void)dir, (void)bytes;
    return -1;
#endif
}

// The nameless file `fd` named `temp` in `dir` and closed; false with errno set, and nothing left.
bool name_nameless(int dir, int fd, std::string& temp) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool named = false;
    for (int k = 0; k < name_tries && !named; ++k) {
        temp = temporary_name();
        named = ::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!named && errno != EEXIST) break;
    }
    int why = named ? 0 : errno;
    // A file system may report a failed write only when the file is closed.
    if (::close(fd) != 0 && named) {
        why = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        named = false;
    }
    errno = why;
    return named;
}

// `bytes` into a new hidden file `temp` of `dir`; false with errno set, and nothing left.
bool write_named(int dir, std::span<const uint8_t> bytes, std::string& temp) {
    int fd = -1;
    for (int k = 0; k < name_tries && fd < 0; ++k) {
        temp = temporary_name();
        fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = write_all(fd, bytes);
    int why = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    if (!ok) {
        ::unlinkat(dir, temp.c_str(), 0);
        errno = why;
    }
    return ok;
}

// What is at `name` of `dir` that no output replaces ("a FIFO"), or nullptr.
const char* refused_kind(int dir, const std::string& name) {
    struct stat st {};
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode) ? kind_of(st.st_mode)
                                                                                               : nullptr;
}

// `from` renamed `to` in `dir` where nothing is at `to`; false with errno set (EEXIST where
// something is, ENOSYS or EINVAL where the file system cannot tell).
bool rename_over_nothing(int dir, const std::string& from, const std::string& to) {
#if defined(RENAME_NOREPLACE) && !defined(__EMSCRIPTEN__)
    return ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0;
#else
    (void)dir, (void)from, (void)to;
    errno = ENOSYS;
    return false;
#endif
}

// The folder `path` names (the current one for ""), held; nullptr with errno set.
dos::dir_handle open_folder(const fs::path& path) {
    return dos::hold(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

std::optional<output_folder> output_folder::open(const fs::path& path, bool make, std::string& error) {
    std::error_code ec;
    if (make && !path.empty()) fs::create_directories(path, ec);  // a failure shows in the open
    dos::dir_handle held = open_folder(path);
    if (!held) {
        error = std::string(make ? "cannot make the folder " : "cannot open the folder ") + shown(path) + ": " +
                std::strerror(errno);
        return std::nullopt;
    }
    return output_folder(std::move(held), path);
}

std::optional<output_folder> output_folder::folder(const std::string& name, std::string& error) const {
    const fs::path sub = path_ / name;
    auto fail = [&](const std::string& why) {
        error = "cannot make the folder " + shown(sub) + ": " + why;
        return std::nullopt;
    };
    if (!single_name(name)) return fail("no folder name");
    if (::mkdirat(dir_->fd, name.c_str(), 0777) != 0 && errno != EEXIST) return fail(std::strerror(errno));
    // Opened without following a link; checked to be a folder, for the kernel opens a link itself
    // for a descriptor that only names a place.
    dos::dir_handle held = dos::hold(::openat(dir_->fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (held && ::fstat(held->fd, &st) == 0 && S_ISDIR(st.st_mode)) return output_folder(std::move(held), sub);
    const int why = errno;
    if (::fstatat(dir_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        return fail(std::string("it is ") + kind_of(st.st_mode) + ", not a folder");
    return fail(std::strerror(why));
}

std::optional<staged_output> output_folder::stage(const std::string& name, std::span<const uint8_t> bytes,
                                                  std::string& error) const {
    staged_output out;
    out.dir_ = dir_;
    out.path_ = path_ / name;
    out.name_ = name;
    bool unsupported = false;
    if (!single_name(name)) {
        out.fail("no file name", error);
        return std::nullopt;
    }
    out.fd_ = write_nameless(dir_->fd, bytes, unsupported);
    if (out.fd_ < 0 && (!unsupported || !write_named(dir_->fd, bytes, out.temp_))) {
        out.fail(std::strerror(errno), error);
        return std::nullopt;
    }
    return out;
}

bool output_folder::write(const std::string& name, std::span<const uint8_t> bytes, std::string& error) const {
    std::optional<staged_output> staged = stage(name, bytes, error);
    return staged && staged->place(error);
}

staged_output::staged_output(staged_output&& other) noexcept { *this = std::move(other); }

staged_output& staged_output::operator=(staged_output&& other) noexcept {
    if (this == &other) return *this;
    drop();
    dir_ = std::move(other.dir_);
    path_ = std::move(other.path_);
    name_ = std::move(other.name_);
    temp_ = std::move(other.temp_);
    fd_ = std::exchange(other.fd_, -1);
    other.temp_.clear();
    return *this;
}

staged_output::~staged_output() { drop(); }

void staged_output::drop() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty() && dir_) ::unlinkat(dir_->fd, temp_.c_str(), 0);
    fd_ = -1;
    temp_.clear();
}

bool staged_output::fail(const std::string& why, std::string& error) {
    error = "cannot write " + shown(path_) + ": " + why;
    drop();
    return false;
}

bool staged_output::place(std::string& error) {
    if (!dir_ || (fd_ < 0 && temp_.empty())) return fail("nothing to write", error);
    const int dir = dir_->fd;
    if (fd_ >= 0 && !name_nameless(dir, std::exchange(fd_, -1), temp_)) {
        temp_.clear();
        return fail(std::strerror(errno), error);
    }
    // Where nothing is at the name yet (a folder of new outputs), one rename that replaces nothing
    // does; else what is there is looked at first.
    if (rename_over_nothing(dir, temp_, name_)) {
        temp_.clear();
        return true;
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) return fail(std::strerror(errno), error);
    // Only for the message: the rename never follows what it replaces, whatever came there since.
    if (const char* kind = refused_kind(dir, name_)) return fail(std::string("it is ") + kind + ", not a file", error);
    if (::renameat(dir, temp_.c_str(), dir, name_.c_str()) != 0) return fail(std::strerror(errno), error);
    temp_.clear();
    return true;
}

std::optional<int64_t> output_folder::modified(const std::string& name) const {
    struct stat st {};
    if (!single_name(name) || ::fstatat(dir_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool output_folder::holds(const std::string& name, std::span<const uint8_t> bytes) const {
    if (!single_name(name)) return false;
    const dos::dir_handle file =
        dos::hold(::openat(dir_->fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != bytes.size())
        return false;
    std::vector<uint8_t> there(64 * 1024);
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::read(file->fd, there.data(), std::min(there.size(), bytes.size() - at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !std::equal(there.begin(), there.begin() + n, bytes.begin() + static_cast<ptrdiff_t>(at)))
            return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

bool write_output_file(const fs::path& path, std::span<const uint8_t> bytes, std::string& error) {
    const fs::path name = path.filename();
    dos::dir_handle held = name.empty() ? nullptr : open_folder(path.parent_path());
    if (!held) {
        error = "cannot write " + shown(path) + ": " + (name.empty() ? "no file name" : std::strerror(errno));
        return false;
    }
    return output_folder(std::move(held), path.parent_path()).write(name.string(), bytes, error);
}

}  // namespace pc
