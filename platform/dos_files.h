// The host side of the DOS services, shared by their source files: the drive table, directory
// listings with 8.3 names and attributes, DOS path resolution and the table of open files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"

namespace pc::dos {

constexpr int drive_count = 26;

// One step of a path below a drive's root: the host's name and the 8.3 name DOS shows for it.
struct component {
    std::string host_name, dos_name;
};

struct drive_state {
    bool mounted = false;
    std::filesystem::path root;  // canonical host directory
    std::vector<component> cwd;  // current directory below the root
};

inline std::array<drive_state, drive_count> drives{};
inline int current_drive = 2;  // C:

// A host directory entry as DOS shows it.
struct dir_entry {
    std::string host_name, dos_name;
    uint8_t attrib = 0;
    uint32_t size = 0;  // clamped to 32 bits; 0 for directories
};

// Every entry of host directory `dir` with its 8.3 name (attributes not yet filled), sorted by
// host name. Empty when the directory cannot be read; entries no 8.3 name can show are left out.
std::vector<dir_entry> list_directory(const std::filesystem::path& dir);
// Fill in the attribute and size of `e`, an entry of `dir` on the drive rooted at `root`.
void inspect(const std::filesystem::path& root, const std::filesystem::path& dir, dir_entry& e);
// Whether the effective user could write an object of this mode and owner without privileges:
// the owner bits when it owns it, else the group bits when in its group, else the other bits.
// Decided from the bits alone because a privileged user (CI runs as root) can write anything.
bool writable_without_privilege(uint32_t mode, uint32_t uid, uint32_t gid);

std::filesystem::path host_dir(int drive, const std::vector<component>& path);

// What a DOS path names: a drive, the components from its root, and the attribute of the last
// one (a drive root is a directory).
struct location {
    int drive = -1;
    std::vector<component> path;
    uint8_t attrib = fa::directory;
    uint32_t size = 0;
};
// false when the path names nothing on a mounted drive. Every component but the last must be a
// directory; ".." at a root fails, as DOS does.
bool resolve(const char* dos_path, location& out);
std::filesystem::path host_path(const location& where);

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
};
inline std::array<file_slot, handle_table_size> files{};

// Open the regular file a DOS path names, read-only, without ever waiting. A host descriptor or -1.
int open_regular(const char* dos_path);
void close_all_files();
void reset_searches();
// Unmount every drive, then C: on the host root with the host's current directory, C: current.
void reset_drives();

}  // namespace pc::dos
