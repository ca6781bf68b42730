// Drives, current directories and DOS path resolution over host directories.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/dos/archive.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "platform/text/libc.h"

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

// The attribute and size DOS shows for host entry `host_name` whose object has status `st`.
uint8_t attributes_of(const std::string& host_name, const struct stat& st, uint32_t& size) {
    uint8_t attrib = host_name.starts_with('.') ? fa::hidden : 0;
    size = 0;
    if (S_ISDIR(st.st_mode)) {
        attrib |= fa::directory;
    } else if (S_ISREG(st.st_mode)) {
        attrib |= fa::archive;
        size = static_cast<uint32_t>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), UINT32_MAX));
    } else {
        return attrib | fa::system;  // FIFO, socket or device: reading one could wait for ever
    }
    if (drives_read_only() || !writable_without_privilege(st.st_mode, st.st_uid, st.st_gid)) attrib |= fa::read_only;
    return attrib;
}

// A regular file that is an archive shows as a read-only folder.
void show_archive_as_folder(int dir, const std::string& name, const struct stat& st, dir_entry& e) {
    if (!is_regular(e.attrib) || !is_archive_file(dir, name, st)) return;
    e.attrib = static_cast<uint8_t>((e.attrib & fa::hidden) | fa::directory | fa::read_only);
    e.size = 0;
}

// Looks up one component (already upper-cased) in the directory `at` ends in. A link that leads
// out of the drive, or nowhere, is not found.
bool look_up(int drive, const std::vector<level>& at, const std::string& dos_name, dir_entry& found, reached& object) {
    dir_entry e;
    if (!listed_entry(dir_of(drive, at)->fd, dos_name, e) || !reach(drive, at, e.host_name, object)) return false;
    e.attrib = attributes_of(e.host_name, object.st, e.size);
    if (object.holder) show_archive_as_folder(object.holder->fd, object.name, object.st, e);
    found = std::move(e);
    return true;
}

// The levels that show `real` (canonical, at or below the drive's root) in DOS form, as far as
// each can be named; the last has no directory when `real` names a file.
std::vector<level> levels_of(int drive, const fs::path& real) {
    const fs::path& root = drives[drive].root;
    std::vector<level> out;
    auto it = real.begin();
    for (auto r = root.begin(); r != root.end() && it != real.end(); ++r) ++it;
    for (; it != real.end(); ++it) {
        const std::string name = it->string();
        if (name.empty()) continue;  // the empty last element of a path ending in '/'
        const auto listing = list_directory(dir_of(drive, out)->fd);
        const auto e =
            std::find_if(listing.begin(), listing.end(), [&](const dir_entry& x) { return x.host_name == name; });
        reached object;
        if (e == listing.end() || !reach(drive, out, name, object)) break;
        out.push_back({{e->host_name, e->dos_name}, object.dir, nullptr, 0});
        if (!object.dir) break;
    }
    return out;
}

std::string dos_form(int drive, const std::vector<level>& path) {
    std::string out{static_cast<char>('A' + drive), ':', '\\'};
    for (size_t i = root_depth(drive); i < path.size(); ++i) {
        if (out.back() != '\\') out += '\\';
        out += path[i].name.dos_name;
    }
    return out;
}

// The listing kept of the directory whose status is `st`, if it is still good.
const directory_names* kept_listing(const struct stat& st) {
    for (directory_names& m : name_memories) {
        if (m.device == st.st_dev && m.inode == st.st_ino && m.listing_kept && same_time(m.changed, st.st_mtim) &&
            same_time(m.status_changed, st.st_ctim)) {
            m.last_use = ++listings;
            return &m;
        }
    }
    return nullptr;
}

// Reads the directory `dir` anew, gives its entries their names and keeps the listing when it may.
std::vector<dir_entry> read_listing(int dir) {
    // The held descriptor may only name the directory; reading needs one of its own.
    const int readable = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable < 0) return {};
    std::unique_ptr<DIR, dir_closer> d(::fdopendir(readable));
    if (!d) {
        ::close(readable);
        return {};
    }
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

}  // namespace

std::vector<dir_entry> list_directory(int dir) {
    struct stat before {};
    if (::fstat(dir, &before) != 0) return {};
    if (const directory_names* kept = kept_listing(before)) return kept->listing;
    return read_listing(dir);
}

bool listed_entry(int dir, const std::string& dos_name, dir_entry& out) {
    struct stat before {};
    if (::fstat(dir, &before) != 0) return false;
    const directory_names* kept = kept_listing(before);
    const std::vector<dir_entry> read = kept ? std::vector<dir_entry>{} : read_listing(dir);
    const std::vector<dir_entry>& listing = kept ? kept->listing : read;
    const auto e =
        std::find_if(listing.begin(), listing.end(), [&](const dir_entry& x) { return x.dos_name == dos_name; });
    if (e == listing.end()) return false;
    out = *e;
    return true;
}

void inspect(int drive, const std::vector<level>& at, dir_entry& e) {
    struct stat st {};
    const int dir = dir_of(drive, at)->fd;
    if (::fstatat(dir, e.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        e.attrib = fa::system;  // gone since the listing: nothing to open
        return;
    }
    reached object;
    if (S_ISLNK(st.st_mode)) {
        // Only a link that stays on the drive shows what it leads to.
        if (!reach(drive, at, e.host_name, object)) {
            e.attrib = (e.host_name.starts_with('.') ? fa::hidden : 0) | fa::system;
            return;
        }
        e.attrib = attributes_of(e.host_name, object.st, e.size);
        if (object.holder) show_archive_as_folder(object.holder->fd, object.name, object.st, e);
        return;
    }
    e.attrib = attributes_of(e.host_name, st, e.size);
    show_archive_as_folder(dir, e.host_name, st, e);
}

bool writable_without_privilege(uint32_t mode, uint32_t uid, uint32_t gid) {
    if (uid == ::geteuid()) return mode & S_IWUSR;
    if (in_group(gid)) return mode & S_IWGRP;
    return mode & S_IWOTH;
}

// A directory one can enter and list: search and read permission, by the same no-privilege rule.
bool enterable_without_privilege(int dir) {
    struct stat st {};
    if (::fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid == ::geteuid()) return (st.st_mode & (S_IXUSR | S_IRUSR)) == (S_IXUSR | S_IRUSR);
    if (in_group(st.st_gid)) return (st.st_mode & (S_IXGRP | S_IRGRP)) == (S_IXGRP | S_IRGRP);
    return (st.st_mode & (S_IXOTH | S_IROTH)) == (S_IXOTH | S_IROTH);
}

fs::path host_dir(int drive, const std::vector<level>& path) {
    fs::path out = drives[drive].root;
    for (size_t i = root_depth(drive); i < path.size(); ++i) out /= path[i].name.host_name;
    return out;
}

std::vector<level> root_levels(int drive) {
    if (!drives[drive].pack) return {};
    return {{{}, nullptr, drives[drive].pack, 0}};
}

fs::path host_path(const location& where) {
    const fs::path dir = host_dir(where.drive, where.path);
    return where.names_object() ? dir / where.shown.host_name : dir;
}

namespace {

// One component of a DOS path, taken in `where`, a folder of an archive.
bool take_in_archive(const std::string& dos_name, location& where) {
    const archive_ref here = where.path.back().archive;
    const int64_t found = child_named(here->nodes, where.path.back().node, dos_name);
    if (found < 0) return false;
    const auto c = static_cast<uint32_t>(found);
    const archive_node& n = here->nodes[c];
    where.attrib = attributes_of_node(n);
    if (n.folder) {
        where.path.push_back({{n.name, n.dos_name}, nullptr, here, c});
    } else if (n.nested) {
        archive_ref inner = open_nested(here, c);
        if (!inner) return false;
        where.path.push_back({{n.name, n.dos_name}, nullptr, std::move(inner), 0});
    } else {
        where.shown = {n.name, n.dos_name};
        where.size = static_cast<uint32_t>(std::min<uint64_t>(n.size, UINT32_MAX));
        where.archive = here;
        where.node = c;
    }
    return true;
}

// One component of a DOS path, taken in `where`, a directory.
bool take(std::string_view part, location& where) {
    if (part == ".") {
        keep_existing(where.drive, where.path);  // "." of a directory gone meanwhile is its nearest parent
        return true;
    }
    if (part == "..") {
        if (where.path.size() <= root_depth(where.drive)) return false;
        where.path.pop_back();
        return true;
    }
    if (in_archive(where.path)) return take_in_archive(upper_ascii(part), where);
    dir_entry e;
    reached object;
    if (!look_up(where.drive, where.path, upper_ascii(part), e, object)) return false;
    where.attrib = e.attrib;
    where.size = e.size;
    if (object.dir) {
        where.path.push_back({{e.host_name, e.dos_name}, std::move(object.dir), nullptr, 0});
    } else if (e.attrib & fa::directory) {
        archive_ref a = open_archive_file(object.holder->fd, object.name, object.st);
        if (!a) return false;
        where.path.push_back({{e.host_name, e.dos_name}, nullptr, std::move(a), 0});
    } else {
        where.shown = {e.host_name, e.dos_name};
        where.object = std::move(object);
    }
    return true;
}

}  // namespace

bool resolve(const char* text, location& out) {
    dos_path p;
    if (!parse(text, p) || !is_mounted(p.drive)) return false;
    location where;
    where.drive = p.drive;
    // The levels of the current directory were held since it was entered: before a name is looked
    // up in them they must still be on the drive, else the name is gone with them.
    size_t held = 0;
    if (p.absolute) {
        where.path = root_levels(p.drive);
    } else {
        where.path = drives[p.drive].cwd;
        held = where.path.size();
    }
    for (std::string_view part : p.parts) {
        if (where.names_object() || !usable_directory(where.attrib)) return false;  // only a directory has components
        where.attrib = fa::directory;
        where.size = 0;
        held = std::min(held, where.path.size());  // ".." took some off
        if (part == ".") {
            held = 0;  // taking it keeps only what is still on the drive
        } else if (part != ".." && held > 0) {
            if (levels_on_drive(where.drive, where.path) < held) return false;
            held = 0;
        }
        if (!take(part, where)) return false;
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
    if (!::getcwd(here, sizeof here)) return;
    std::vector<level> cwd = levels_of(2, fs::path(here));
    if (!cwd.empty() && !cwd.back().dir) cwd.pop_back();
    drives[2].cwd = std::move(cwd);
}

}  // namespace dos

using namespace dos;

bool mount_drive(char letter, const fs::path& root) {
    if (!pc::isalpha(static_cast<unsigned char>(letter))) return false;
    std::error_code ec;
    const fs::path real = fs::canonical(root, ec);
    if (ec) return false;
    dir_handle dir = hold(::open(real.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return false;
    struct stat st {};
    if (::fstat(dir->fd, &st) != 0) return false;
    drives[pc::toupper(static_cast<unsigned char>(letter)) - 'A'] = {true,      real, std::move(dir), st.st_dev,
                                                                     st.st_ino, {},   nullptr};
    return true;
}

bool mount_pack(char letter, const fs::path& pack) {
    if (!pc::isalpha(static_cast<unsigned char>(letter)) || !archives_shown()) return false;
    std::error_code ec;
    const fs::path real = fs::canonical(pack, ec);
    if (ec || real.filename().empty()) return false;
    const dir_handle holder = hold(::open(real.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string name = real.filename().string();
    struct stat st {};
    if (!holder || ::fstatat(holder->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !is_archive_file(holder->fd, name, st))
        return false;
    archive_ref a = open_archive_file(holder->fd, name, st, true);
    if (!a) return false;
    const int drive = pc::toupper(static_cast<unsigned char>(letter)) - 'A';
    drives[drive] = {true, real, nullptr, 0, 0, {}, std::move(a)};
    drives[drive].cwd = root_levels(drive);
    return true;
}

void unmount_drive(char letter) {
    if (!pc::isalpha(static_cast<unsigned char>(letter))) return;
    const int drive = pc::toupper(static_cast<unsigned char>(letter)) - 'A';
    drives[drive] = {};
    if (current_drive == drive) current_drive = 2;
}

int getdisk() { return current_drive; }

int setdisk(int drive) {
    if (is_mounted(drive)) current_drive = drive;
    return drive_count;
}

char* getcwd(char* buffer, int size) {
    if (!buffer || size <= 0) return nullptr;
    keep_existing(current_drive, drives[current_drive].cwd);
    const std::string path = dos_form(current_drive, drives[current_drive].cwd);
    if (path.size() + 1 > static_cast<size_t>(size)) return nullptr;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return buffer;
}

int chdir(const char* path) {
    location where;
    if (!resolve(path, where) || where.names_object() || !usable_directory(where.attrib)) return -1;
    keep_existing(where.drive, where.path);
    // Like a DOS machine that cannot read a directory, refuse to enter one the user may not open.
    if (!in_archive(where.path) && !enterable_without_privilege(dir_of(where.drive, where.path)->fd)) return -1;
    drives[where.drive].cwd = std::move(where.path);
    return 0;
}

bool archive_cut_short(const char* path) {
    location where;
    if (!resolve(path, where) || where.names_object() || !in_archive(where.path)) return false;
    return where.path.back().node == 0 && where.path.back().archive->cut_short;
}

left_out_files archive_left_out(const char* path) {
    location where;
    if (!resolve(path, where) || where.names_object() || !in_archive(where.path) || where.path.back().node != 0)
        return {};
    const archive_node& root = where.path.back().archive->nodes[0];
    return {root.links_left_out, root.unnamed_left_out};
}

std::optional<pack_place> pack_place_of(const char* name) {
    const std::vector<level>& cwd = drives[current_drive].cwd;
    if (!name || !in_archive(cwd)) return std::nullopt;
    const level& here = cwd.back();
    const int64_t found = child_named(here.archive->nodes, here.node, upper_ascii(name));
    if (found < 0) return std::nullopt;
    const archive_node& n = here.archive->nodes[static_cast<size_t>(found)];
    return pack_place{n.entry, n.nested};
}

namespace dos {

bool removable_file(const char* path, removable& out) {
    location where;
    if (drives_read_only() || !resolve(path, where) || !where.object.holder) return false;  // archives are read-only
    if (!is_regular(where.attrib) || (where.attrib & fa::read_only)) return false;
    // The entry goes from the directory that shows it; a link goes, never what it leads to.
    const dir_handle& dir = dir_of(where.drive, where.path);
    const char* name = where.shown.host_name.c_str();
    struct stat dir_st {
    }, entry_st{};
    if (::fstat(dir->fd, &dir_st) != 0 || ::fstatat(dir->fd, name, &entry_st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // Only the file that was resolved: not another put under its name meanwhile.
    const struct stat& file_st = where.object.st;
    if (!S_ISLNK(entry_st.st_mode) && (entry_st.st_dev != file_st.st_dev || entry_st.st_ino != file_st.st_ino)) {
        return false;
    }
    // Removing an entry writes its directory; in a sticky one only the owners may.
    if (!writable_without_privilege(dir_st.st_mode, dir_st.st_uid, dir_st.st_gid)) return false;
    const uid_t me = ::geteuid();
    if ((dir_st.st_mode & S_ISVTX) && entry_st.st_uid != me && dir_st.st_uid != me) return false;
    out.dir = dir;
    out.name = where.shown.host_name;
    return true;
}

}  // namespace dos

int unlink(const char* path) {
    dos::removable r;
    if (!dos::removable_file(path, r)) return -1;
    return ::unlinkat(r.dir->fd, r.name.c_str(), 0) == 0 ? 0 : -1;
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
    const std::vector<level> path = levels_of(best, real);
    if (host_dir(best, path) != real) return {};  // some component has no 8.3 name
    return dos_form(best, path);
}

fs::path host_path_of(const char* dos_path) {
    location where;
    if (!resolve(dos_path, where)) return {};
    return host_path(where);
}

std::string host_name_of(const char* dos_path) {
    location where;
    if (!resolve(dos_path, where)) return {};
    if (where.names_object()) return where.shown.host_name;
    return where.path.size() > root_depth(where.drive) ? where.path.back().name.host_name : std::string();
}

}  // namespace pc
