// The host side of the DOS services, shared by their source files: the drive table, directory
// listings with 8.3 names and attributes, DOS path resolution and the table of open files.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace pc::dos {

constexpr int drive_count = 26;

// One step of a path below a drive's root: the host's name and the 8.3 name DOS shows for it.
struct component {
    std::string host_name, dos_name;
};

// A host descriptor, closed when its last holder lets go.
struct host_fd {
    explicit host_fd(int descriptor) : fd(descriptor) {}
    ~host_fd();
    host_fd(const host_fd&) = delete;
    host_fd& operator=(const host_fd&) = delete;
    const int fd;
};
using dir_handle = std::shared_ptr<const host_fd>;
dir_handle hold(int fd);  // nullptr for a failed open (fd < 0)

struct opened_archive;
using archive_ref = std::shared_ptr<const opened_archive>;

// A directory below a drive's root, as DOS names it, held open: every access below it goes
// through its descriptor, never through its host path, so a link changed since it was entered
// cannot lead elsewhere. A directory entered through a link is the link's target. A folder of an
// archive (the archive itself being node 0) has no descriptor: it holds the opened archive.
struct level {
    component name;
    dir_handle dir;
    archive_ref archive;
    uint32_t node = 0;
};
// Whether `levels` ends in a folder of an archive.
inline bool in_archive(const std::vector<level>& levels) { return !levels.empty() && levels.back().archive; }

struct drive_state {
    bool mounted = false;
    std::filesystem::path root;  // canonical host directory (or pack): to name things and read absolute links
    dir_handle root_dir;         // every walk on the drive starts here; none on a pack's drive
    dev_t root_device = 0;       // root_dir's identity: what a climb from a held directory looks for
    ino_t root_inode = 0;
    std::vector<level> cwd;  // current directory below the root
    // On a pack's drive, the pack as it was opened: every path on the drive starts with its root
    // folder (root_levels), which nothing removes.
    archive_ref pack;
};

inline std::array<drive_state, drive_count> drives{};
inline int current_drive = 2;  // C:

// The levels every path on `drive` starts with: none on a host directory's drive, the pack's root
// folder on a pack's drive.
std::vector<level> root_levels(int drive);
inline size_t root_depth(int drive) { return drives[drive].pack ? 1 : 0; }

// The host directory `levels` ends in on `drive` (its root for none); not for a folder of an archive.
const dir_handle& dir_of(int drive, const std::vector<level>& levels);
// How many of `levels`, from the first, still name a place on `drive`: the most whose last
// directory has been neither removed nor moved out of the drive (checked by climbing ".." from its
// descriptor to the root), nor any archive file opened below it moved or removed. A directory
// moved elsewhere beneath the root is still on the drive; on a drive that is the host's root every
// directory is. The levels above the last directory are looked at only when ".." reaches them.
size_t levels_on_drive(int drive, const std::vector<level>& levels);
// Drops the levels past those levels_on_drive counts: what is left is the nearest directory of
// the path that is still on the drive (the root at worst).
void keep_existing(int drive, std::vector<level>& levels);

// What a walk found beneath a drive's root: a directory, held open, or another object, named by
// the directory that holds it and its name there (never a link). Links are followed while they
// stay beneath the root; one that leads out of it, or nowhere, is not reached.
struct reached {
    struct stat st {};
    dir_handle dir;     // a directory
    dir_handle holder;  // anything else: its directory and its name in it
    std::string name;
};
// The entry `host_name` (a single name, no separator) of the directory `at` ends in.
bool reach(int drive, const std::vector<level>& at, const std::string& host_name, reached& out);

// A host directory entry as DOS shows it.
struct dir_entry {
    std::string host_name, dos_name;
    uint8_t attrib = 0;
    uint32_t size = 0;  // clamped to 32 bits; 0 for directories
};

// Every entry of the directory held by descriptor `dir` with its 8.3 name (attributes not yet
// filled), sorted by host name. Empty when the directory cannot be read; entries no 8.3 name can
// show are left out.
std::vector<dir_entry> list_directory(int dir);
// The entry of that listing named `dos_name`, found without copying the listing; false for none.
bool listed_entry(int dir, const std::string& dos_name, dir_entry& out);
// Fill in the attribute and size of `e`, an entry of the directory `at` ends in on `drive`.
void inspect(int drive, const std::vector<level>& at, dir_entry& e);
// Whether the effective user could write an object of this mode and owner without privileges:
// the owner bits when it owns it, else the group bits when in its group, else the other bits.
// Decided from the bits alone because a privileged user (CI runs as root) can write anything.
bool writable_without_privilege(uint32_t mode, uint32_t uid, uint32_t gid);

// The host path that shows a path of levels (through the links it was entered by), for messages.
std::filesystem::path host_dir(int drive, const std::vector<level>& path);

// What a DOS path names: a drive, the directories from its root, and the object itself. A
// directory is `path.back()` (the root for none); anything else is `object`, shown as `shown`
// in the directory `path` ends in.
struct location {
    int drive = -1;
    std::vector<level> path;
    uint8_t attrib = fa::directory;
    uint32_t size = 0;
    component shown;      // the last component when it is no directory
    reached object;       // the last component when it is no directory, on the host
    archive_ref archive;  // or a file of an archive: the archive and its node
    uint32_t node = 0;
    bool names_object() const { return object.holder || archive; }
};
// false when the path names nothing on a mounted drive. Every component but the last must be a
// directory; ".." at a root fails, as DOS does.
bool resolve(const char* dos_path, location& out);
std::filesystem::path host_path(const location& where);

// A file Delete may take away: its directory, held, and its host name there. false for anything
// else: a directory, a system entry, a read-only file, a file of an archive or of a read-only
// drive, a file in a folder the user may not write, one replaced since it was resolved.
struct removable {
    dir_handle dir;
    std::string name;
};
bool removable_file(const char* path, removable& out);

// A regular file, neither directory nor system entry.
constexpr bool is_regular(uint8_t attrib) { return (attrib & fa::archive) && !(attrib & (fa::directory | fa::system)); }

// --- open files ---------------------------------------------------------------------------------

// The DOS handle table: handles 0-4 are the standard devices and never given out; a slot holds a
// raw handle (`text` empty) or the handle under a text stream.
constexpr int handle_table_size = 20;
constexpr int first_file_handle = 5;
struct file_slot {
    int fd = -1;
    std::unique_ptr<stream> text;
    // Or, with no descriptor, an archive entry held in memory, read from `memory_at` on.
    std::shared_ptr<const std::vector<uint8_t>> memory;
    size_t memory_at = 0;
    bool in_use() const { return fd >= 0 || memory; }
};
inline std::array<file_slot, handle_table_size> files{};

// Open the regular file a DOS path names, read-only, without ever waiting, through the descriptor
// of the directory that holds it, into `slot` (a host descriptor, or an archive entry's bytes in
// memory). false when it cannot be opened.
bool open_regular(const char* dos_path, file_slot& slot);
void close_all_files();
void reset_searches();
// Unmount every drive, then C: on the host root with the host's current directory, C: current.
void reset_drives();

}  // namespace pc::dos
