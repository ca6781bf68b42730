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

enum class outcome : uint8_t { named, failed, unsupported };

// `bytes` into a file with no name in `dir`, then named `temp`: a run killed while writing leaves
// nothing. `unsupported` where the file system makes no nameless files or /proc is not there to
// name one by; `failed` with errno set when the bytes cannot be written.
outcome write_nameless(int dir, std::span<const uint8_t> bytes, std::string& temp) {
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return outcome::unsupported;
    if (!write_all(fd, bytes)) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return outcome::failed;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    outcome result = outcome::unsupported;
    for (int k = 0; k < name_tries; ++k) {
        temp = temporary_name();
        if (::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            result = outcome::named;
            break;
        }
        if (errno != EEXIST) break;
    }
    // A file system may report a failed write only when the file is closed.
    if (::close(fd) != 0 && result == outcome::named) {
        const int why = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        errno = why;
        return outcome::failed;
    }
    return result;
#else
    (void)dir, (void)bytes, (void)temp;
    return outcome::unsupported;
#endif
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

// `bytes` as `name` of `dir`, through a temporary renamed over it; 0, or the errno of the failure.
int put_in_place(int dir, const std::string& name, std::span<const uint8_t> bytes) {
    std::string temp;
    const outcome nameless = write_nameless(dir, bytes, temp);
    if (nameless == outcome::failed) return errno;
    if (nameless == outcome::unsupported && !write_named(dir, bytes, temp)) return errno;
    if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
        const int why = errno;
        ::unlinkat(dir, temp.c_str(), 0);
        return why;
    }
    return 0;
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

bool output_folder::write(const std::string& name, std::span<const uint8_t> bytes, std::string& error) const {
    auto fail = [&](const std::string& why) {
        error = "cannot write " + shown(path_ / name) + ": " + why;
        return false;
    };
    if (!single_name(name)) return fail("no file name");
    // Only for the message: the rename never follows what it replaces, whatever came there since.
    struct stat st {};
    if (::fstatat(dir_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        return fail(std::string("it is ") + kind_of(st.st_mode) + ", not a file");
    const int why = put_in_place(dir_->fd, name, bytes);
    return why == 0 || fail(std::strerror(why));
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
