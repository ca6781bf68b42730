// Delete's gentle form: a file moved into the user's trash as the desktops keep it (the
// freedesktop.org trash: files/NAME with info/NAME.trashinfo saying where it came from and when),
// so that the desktop's trash can put it back. The file is only ever renamed, never copied: it
// goes to the home trash when that is on the file's own filesystem, else to the trash at the top
// of that filesystem, else nowhere.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/dos/archive.h"
#include "platform/dos/files.h"
#include "platform/text/percent.h"

namespace pc::dos {
namespace {

namespace fs = std::filesystem;

dir_handle open_folder(int at, const char* name) {
    return hold(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder `name` of `at`, made (for the user alone) when missing; never through a link.
dir_handle folder_made(int at, const char* name) {
    if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return nullptr;
    return open_folder(at, name);
}

bool same_device(int fd, dev_t device) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_dev == device;
}

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash: the user's own setting, made when missing.
dir_handle home_trash() {
    fs::path data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        data = fs::path(home) / ".local/share";
    } else {
        return nullptr;
    }
    std::error_code ec;
    fs::create_directories(data / "Trash", ec);
    return hold(::open((data / "Trash").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The top folder of the filesystem `dir` is on: up by ".." while the device stays the same.
dir_handle top_of_filesystem(const dir_handle& dir) {
    struct stat here {};
    if (::fstat(dir->fd, &here) != 0) return nullptr;
    dir_handle top = dir;
    for (int steps = 0; steps < 4096; ++steps) {
        dir_handle up = open_folder(top->fd, "..");
        struct stat above {};
        if (!up || ::fstat(up->fd, &above) != 0) return nullptr;
        if (above.st_dev != here.st_dev || above.st_ino == here.st_ino) return top;
        top = std::move(up);
        here = above;
    }
    return nullptr;
}

// The trash of the filesystem whose top is `top`: $top/.Trash/UID where the administrator made
// .Trash a sticky folder (and no link), else $top/.Trash-UID, the user's own.
dir_handle filesystem_trash(const dir_handle& top) {
    const std::string uid = std::to_string(::geteuid());
    struct stat shared {};
    if (::fstatat(top->fd, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        if (dir_handle admin = open_folder(top->fd, ".Trash")) {
            if (dir_handle mine = folder_made(admin->fd, uid.c_str())) return mine;
        }
    }
    dir_handle own = folder_made(top->fd, (".Trash-" + uid).c_str());
    struct stat st {};
    if (!own || ::fstat(own->fd, &st) != 0 || st.st_uid != ::geteuid()) return nullptr;
    return own;
}

std::string trash_record(const std::string& original) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    // Path is escaped as in URLs: every byte but letters, digits and the marks of RFC 2396.
    return "[Trash Info]\nPath=" + percent_encoded(original, "/-_.!~*'()") + "\nDeletionDate=" + date + "\n";
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The host path of the folder `dir`, for the record.
std::string path_of_folder(const dir_handle& dir) {
    std::error_code ec;
    const fs::path p = fs::read_symlink("/proc/self/fd/" + std::to_string(dir->fd), ec);
    return ec ? std::string() : p.string();
}

// Moves `name` of `dir` into `trash` under a name of its own there: the record is made first,
// under a name no other record has, then the file follows under the same name.
bool move_into(const dir_handle& trash, const dir_handle& dir, const std::string& name) {
    const dir_handle files = folder_made(trash->fd, "files");
    const dir_handle info = folder_made(trash->fd, "info");
    const std::string folder = path_of_folder(dir);
    if (!files || !info || folder.empty()) return false;
    const std::string record = trash_record(folder + "/" + name);
    for (int n = 1; n < 10000; ++n) {
        const std::string kept = n == 1 ? name : name + "." + std::to_string(n);
        const std::string record_name = kept + ".trashinfo";
        const int fd =
            ::openat(info->fd, record_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        const bool written = write_all(fd, record);
        ::close(fd);
        struct stat taken {};
        const bool free_name = ::fstatat(files->fd, kept.c_str(), &taken, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        if (written && free_name && ::renameat(dir->fd, name.c_str(), files->fd, kept.c_str()) == 0) return true;
        ::unlinkat(info->fd, record_name.c_str(), 0);
        if (written && !free_name) continue;
        return false;
    }
    return false;
}

}  // namespace
}  // namespace pc::dos

namespace pc {

using namespace dos;

bool is_read_only_file(const char* path) {
    location where;
    if (dos::drives_read_only() || !resolve(path, where)) return dos::drives_read_only();
    return where.archive != nullptr || (where.attrib & fa::read_only);
}

int move_to_trash(const char* path) {
    removable r;
    if (!removable_file(path, r)) return -1;
    const dir_handle& dir = r.dir;
    struct stat dir_st {};
    if (::fstat(dir->fd, &dir_st) != 0) return -1;
    if (dir_handle home = home_trash(); home && same_device(home->fd, dir_st.st_dev)) {
        return move_into(home, dir, r.name) ? 0 : -1;
    }
    const dir_handle top = top_of_filesystem(dir);
    const dir_handle trash = top ? filesystem_trash(top) : nullptr;
    return trash && move_into(trash, dir, r.name) ? 0 : -1;
}

}  // namespace pc
