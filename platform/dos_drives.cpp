// Drives, current directories and DOS path resolution over host directories.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "platform/libc.h"

namespace pc {
namespace fs = std::filesystem;

namespace dos {
namespace {

struct dir_closer {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The names each recently listed directory was shown with, so they stay put while it changes.
// Keyed by the directory's identity, not its path; the least recently listed is forgotten first.
struct directory_names {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t last_use = 0;
    dos_names::name_memory names;
    // The last listing, good while the directory's change times stay as they were then.
    bool listing_kept = false;
    timespec changed{}, status_changed{};
    std::vector<dir_entry> listing;
};
constexpr size_t remembered_directories = 32;
std::vector<directory_names> name_memories;
uint64_t listings = 0;

directory_names& memory_for(const struct stat& dir) {
    ++listings;
    for (directory_names& d : name_memories) {
        if (d.device == dir.st_dev && d.inode == dir.st_ino) {
            d.last_use = listings;
            return d;
        }
    }
    directory_names& slot =
        name_memories.size() < remembered_directories
            ? name_memories.emplace_back()
            : *std::min_element(name_memories.begin(), name_memories.end(),
                                [](const auto& a, const auto& b) { return a.last_use < b.last_use; });
    slot = directory_names{};
    slot.device = dir.st_dev;
    slot.inode = dir.st_ino;
    slot.last_use = listings;
    return slot;
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A listing may be kept only when the directory last changed well before it was read: file system
// times are coarse, so a change in the same instant as the listing could leave them as they were.
bool settled(const struct stat& dir) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - dir.st_mtim.tv_sec > 1 && now.tv_sec - dir.st_ctim.tv_sec > 1;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(pc::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A DOS path split up: the drive it names, whether it starts at the root, its components.
struct dos_path {
    int drive = -1;
    bool absolute = false;
    std::vector<std::string_view> parts;
};

bool parse(const char* text, dos_path& out) {
    if (!text) return false;
    std::string_view p(text);
    out.drive = current_drive;
    if (p.size() >= 2 && p[1] == ':') {
        if (!pc::isalpha(static_cast<unsigned char>(p[0]))) return false;
        out.drive = pc::toupper(static_cast<unsigned char>(p[0])) - 'A';
        p.remove_prefix(2);
    }
    out.absolute = !p.empty() && is_separator(p[0]);
    while (!p.empty()) {
        size_t end = 0;
        while (end < p.size() && !is_separator(p[end])) ++end;
        if (end > 0) out.parts.push_back(p.substr(0, end));
        p.remove_prefix(std::min(end + 1, p.size()));
    }
    return out.absolute || !out.parts.empty();
}

bool is_mounted(int drive) { return drive >= 0 && drive < drive_count && drives[drive].mounted; }

bool usable_directory(uint8_t attrib) { return (attrib & fa::directory) && !(attrib & fa::system); }

// `path` lies at or below `root`, both canonical.
bool is_under(const fs::path& root, const fs::path& path) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

// A symbolic link counts only when what it leads to stays on its drive.
bool link_stays_inside(const fs::path& root, const fs::path& link) {
    if (root == root.root_path()) return true;
    std::error_code ec;
    const fs::path target = fs::canonical(link, ec);
    return !ec && is_under(root, target);
}

bool in_group(uint32_t gid) {
    if (gid == ::getegid()) return true;
    static const std::vector<gid_t> groups = [] {
        std::vector<gid_t> g(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
        const int n = ::getgroups(static_cast<int>(g.size()), g.data());
        g.resize(static_cast<size_t>(std::max(n, 0)));
        return g;
    }();
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Looks up one component (already upper-cased) in host directory `dir` of `drive`.
bool look_up(int drive, const fs::path& dir, const std::string& dos_name, dir_entry& found) {
    for (dir_entry& e : list_directory(dir)) {
        if (e.dos_name != dos_name) continue;
        inspect(drives[drive].root, dir, e);
        found = std::move(e);
        return true;
    }
    return false;
}

// The components that show `real` (canonical, at or below the drive's root) in DOS form, as far
// as each can be named.
std::vector<component> components_of(int drive, const fs::path& real) {
    const fs::path& root = drives[drive].root;
    std::vector<component> out;
    fs::path dir = root;
    auto it = real.begin();
    for (auto r = root.begin(); r != root.end() && it != real.end(); ++r) ++it;
    for (; it != real.end(); ++it) {
        const std::string name = it->string();
        if (name.empty()) continue;  // the empty last element of a path ending in '/'
        const auto listing = list_directory(dir);
        const auto e =
            std::find_if(listing.begin(), listing.end(), [&](const dir_entry& x) { return x.host_name == name; });
        if (e == listing.end()) break;
        out.push_back({e->host_name, e->dos_name});
        dir /= name;
    }
    return out;
}

std::string dos_form(int drive, const std::vector<component>& path) {
    std::string out{static_cast<char>('A' + drive), ':', '\\'};
    for (size_t i = 0; i < path.size(); ++i) {
        if (i > 0) out += '\\';
        out += path[i].dos_name;
    }
    return out;
}

}  // namespace

std::vector<dir_entry> list_directory(const fs::path& dir) {
    struct stat before {};
    if (::stat(dir.c_str(), &before) == 0) {
        for (directory_names& m : name_memories) {
            if (m.device == before.st_dev && m.inode == before.st_ino && m.listing_kept &&
                same_time(m.changed, before.st_mtim) && same_time(m.status_changed, before.st_ctim)) {
                m.last_use = ++listings;
                return m.listing;
            }
        }
    }
    std::unique_ptr<DIR, dir_closer> d(::opendir(dir.c_str()));
    if (!d) return {};
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d.get());
        if (!e) {
            if (errno != 0) return {};  // a listing cut short would give other short names
            break;
        }
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    struct stat st {};
    if (::fstat(::dirfd(d.get()), &st) != 0) return {};
    directory_names& memory = memory_for(st);
    const std::vector<std::string> short_names = dos_names::short_names(names, memory.names);
    std::vector<dir_entry> out;
    out.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (!short_names[i].empty()) out.push_back({std::move(names[i]), short_names[i]});
    }
    memory.listing_kept = settled(st);
    if (memory.listing_kept) {
        memory.changed = st.st_mtim;
        memory.status_changed = st.st_ctim;
        memory.listing = out;
    }
    return out;
}

void inspect(const fs::path& root, const fs::path& dir, dir_entry& e) {
    const fs::path full = dir / e.host_name;
    e.attrib = e.host_name.starts_with('.') ? fa::hidden : 0;
    e.size = 0;
    struct stat st {};
    if (::lstat(full.c_str(), &st) != 0) {
        e.attrib |= fa::system;  // gone since the listing: nothing to open
        return;
    }
    if (S_ISLNK(st.st_mode) && (::stat(full.c_str(), &st) != 0 || !link_stays_inside(root, full))) {
        e.attrib |= fa::system;
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        e.attrib |= fa::directory;
    } else if (S_ISREG(st.st_mode)) {
        e.attrib |= fa::archive;
        e.size = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), UINT32_MAX));
    } else {
        e.attrib |= fa::system;  // FIFO, socket or device: reading one could wait for ever
        return;
    }
    if (!writable_without_privilege(st.st_mode, st.st_uid, st.st_gid)) e.attrib |= fa::read_only;
}

bool writable_without_privilege(uint32_t mode, uint32_t uid, uint32_t gid) {
    if (uid == ::geteuid()) return mode & S_IWUSR;
    if (in_group(gid)) return mode & S_IWGRP;
    return mode & S_IWOTH;
}

// A directory one can enter and list: search and read permission, by the same no-privilege rule.
bool enterable_without_privilege(const fs::path& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid == ::geteuid()) return (st.st_mode & (S_IXUSR | S_IRUSR)) == (S_IXUSR | S_IRUSR);
    if (in_group(st.st_gid)) return (st.st_mode & (S_IXGRP | S_IRGRP)) == (S_IXGRP | S_IRGRP);
    return (st.st_mode & (S_IXOTH | S_IROTH)) == (S_IXOTH | S_IROTH);
}

fs::path host_dir(int drive, const std::vector<component>& path) {
    fs::path out = drives[drive].root;
    for (const component& c : path) out /= c.host_name;
    return out;
}

fs::path host_path(const location& where) { return host_dir(where.drive, where.path); }

bool resolve(const char* text, location& out) {
    dos_path p;
    if (!parse(text, p) || !is_mounted(p.drive)) return false;
    location where;
    where.drive = p.drive;
    if (!p.absolute) where.path = drives[p.drive].cwd;
    bool last_looked_up = false;
    for (std::string_view part : p.parts) {
        if (!usable_directory(where.attrib)) return false;  // only a directory has components
        last_looked_up = false;
        if (part == ".") continue;
        if (part == "..") {
            if (where.path.empty()) return false;
            where.path.pop_back();
            continue;
        }
        dir_entry e;
        if (!look_up(p.drive, host_path(where), upper_ascii(part), e)) return false;
        where.path.push_back({e.host_name, e.dos_name});
        where.attrib = e.attrib;
        where.size = e.size;
        last_looked_up = true;
    }
    if (!last_looked_up) {
        // A directory reached through "." or ".." or kept from before: make sure it is still one.
        struct stat st {};
        if (::stat(host_path(where).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        where.attrib = fa::directory;
        where.size = 0;
    }
    out = std::move(where);
    return true;
}

void reset_drives() {
    drives = {};
    name_memories.clear();
    listings = 0;
    current_drive = 2;
    mount_drive('C', "/");
    char here[PATH_MAX];
    if (::getcwd(here, sizeof here)) drives[2].cwd = components_of(2, fs::path(here));
}

}  // namespace dos

using namespace dos;

bool mount_drive(char letter, const fs::path& root) {
    if (!pc::isalpha(static_cast<unsigned char>(letter))) return false;
    std::error_code ec;
    const fs::path real = fs::canonical(root, ec);
    if (ec || !fs::is_directory(real, ec)) return false;
    drives[pc::toupper(static_cast<unsigned char>(letter)) - 'A'] = {true, real, {}};
    return true;
}

int getdisk() { return current_drive; }

int setdisk(int drive) {
    if (is_mounted(drive)) current_drive = drive;
    return drive_count;
}

char* getcwd(char* buffer, int size) {
    if (!buffer || size <= 0) return nullptr;
    const std::string path = dos_form(current_drive, drives[current_drive].cwd);
    if (path.size() + 1 > static_cast<size_t>(size)) return nullptr;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return buffer;
}

int chdir(const char* path) {
    location where;
    if (!resolve(path, where) || !usable_directory(where.attrib)) return -1;
    // Like a DOS machine that cannot read a directory, refuse to enter one the user may not open.
    if (!enterable_without_privilege(host_path(where))) return -1;
    drives[where.drive].cwd = std::move(where.path);
    return 0;
}

int unlink(const char* path) {
    location where;
    if (!resolve(path, where) || where.path.empty()) return -1;
    if (!is_regular(where.attrib) || (where.attrib & fa::read_only)) return -1;
    const fs::path file = host_path(where);
    struct stat dir_st {
    }, file_st{};
    if (::stat(file.parent_path().c_str(), &dir_st) != 0 || ::lstat(file.c_str(), &file_st) != 0) return -1;
    // Removing an entry writes its directory; in a sticky one only the owners may.
    if (!writable_without_privilege(dir_st.st_mode, dir_st.st_uid, dir_st.st_gid)) return -1;
    const uid_t me = ::geteuid();
    if ((dir_st.st_mode & S_ISVTX) && file_st.st_uid != me && dir_st.st_uid != me) return -1;
    return ::unlink(file.c_str()) == 0 ? 0 : -1;
}

std::string dos_path_of(const fs::path& host_path) {
    std::error_code ec;
    const fs::path real = fs::canonical(host_path, ec);
    if (ec) return {};
    int best = -1;
    long best_depth = -1;
    for (int d = 0; d < drive_count; ++d) {
        if (!drives[d].mounted || !is_under(drives[d].root, real)) continue;
        const long depth = std::distance(drives[d].root.begin(), drives[d].root.end());
        if (depth > best_depth) {
            best = d;
            best_depth = depth;
        }
    }
    if (best < 0) return {};
    const std::vector<component> path = components_of(best, real);
    if (host_dir(best, path) != real) return {};  // some component has no 8.3 name
    return dos_form(best, path);
}

fs::path host_path_of(const char* dos_path) {
    location where;
    if (!resolve(dos_path, where)) return {};
    return host_path(where);
}

}  // namespace pc
