// Archives shown as read-only folders: a regular file that libarchive reads as an archive (ZIP,
// LHA/LZH, RAR, 7z, CAB, tar) is a directory to DOS. Its entries get 8.3 names by the rules of
// host names, sorted by their names decoded to UTF-8 (UTF-8 when valid, CP437 otherwise). Nothing
// in an archive can name a place outside it: absolute names are taken from its root, ".." stops
// there, links and devices are left out. An archive in an archive is a folder too, down to
// `archive_depth_max`: an entry named like an archive (.ZIP, .LZH, .RAR, .7Z, ...) whose first
// bytes libarchive reads as one. An entry is extracted into memory, and only up to `entry_bytes_max`.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/files.h"

namespace pc::dos {

// An archive on a drive is depth 1; one inside it 2; one inside that 3. A deeper one is a file.
constexpr int archive_depth_max = 3;
// Opening an entry that holds more than this fails: a small archive can unpack to anything.
constexpr uint64_t entry_bytes_max = uint64_t{64} << 20;
// Entries past this many are not listed, so a crafted listing cannot take all memory.
constexpr size_t archive_entries_max = 65536;
// How much of an entry's start decides whether it is an archive itself.
constexpr size_t nested_probe_bytes = 4096;
// An archive file no larger than this is read into memory whole: recognising it lists it at once
// (entering it right after reads it no second time), and the first entry opened brings every
// entry's data with it, as far as `kept_entry_bytes_max` goes.
constexpr int64_t small_archive_bytes = int64_t{64} << 10;
constexpr uint64_t kept_entry_bytes_max = uint64_t{1} << 20;

// One folder or file of an archive.
struct archive_node {
    std::string name;       // in its folder, UTF-8
    std::string dos_name;   // "" for a name no 8.3 name can show: not listed
    bool folder = false;    // a folder, given by the archive or implied by a path
    bool nested = false;    // a file that is an archive itself: shown as a folder
    int nested_format = 0;  // of a nested archive the probe saw whole: the format it was read as
    bool encrypted = false;
    uint64_t size = 0;                  // as the header gives it
    int64_t entry = -1;                 // ordinal of the file's header in the archive
    std::vector<uint32_t> children;     // of a folder, by name
    std::vector<uint32_t> by_dos_name;  // of a folder, the children it lists, by 8.3 name
    // Of the root: files the archive holds that it does not list, and why.
    uint32_t links_left_out = 0;    // links, hard links, devices; and names that name nothing
    uint32_t unnamed_left_out = 0;  // names libarchive cannot give (no UTF-8 under ZIP's UTF-8 flag)
};

// The child of folder `folder` of `nodes` listed under the 8.3 name `dos_name`, or -1 for none.
int64_t child_named(const std::vector<archive_node>& nodes, uint32_t folder, const std::string& dos_name);

// An archive opened for listing and reading: its bytes, held open, and its tree (node 0 is the root).
struct opened_archive {
    dir_handle bytes;       // the archive file on the drive, or its extracted bytes in a memory file
    bool on_drive = false;  // a file of a drive (not a drive's root): gone when the host removes it
    int depth = 1;
    bool cut_short = false;  // the listing stopped at damage (or at archive_entries_max) before the end
    std::vector<archive_node> nodes;
    int format = 0;  // libarchive's code of the format it was listed as; 0 for unknown
    // The entry extracted last, kept for the next open of it while the archive's bytes stay as
    // they were then: a viewer opens a file more than once (its SAUCE record, then its text).
    struct kept_entry {
        int64_t entry = -1;
        struct stat bytes_then {};
        dir_handle memory_file;
    };
    mutable kept_entry kept;
    // A small archive read whole into memory (see small_archive_bytes): libarchive reads it from
    // there, and its entries' data is taken in one pass at the first open of one of them, by node
    // (nullptr for a node the pass did not keep: that one is extracted on its own).
    std::shared_ptr<const std::vector<uint8_t>> image;
    struct kept_data {
        std::shared_ptr<const std::vector<uint8_t>> data;
        bool failed = false;  // its data could not be read: opening it fails
    };
    mutable bool entries_read = false;
    mutable std::vector<kept_data> entries;
    // A reader left after the entry extracted last (archive_caches.cpp), so that extracting a
    // later one reads on from there: entries opened in the order of their headers cost one pass
    // over the archive in all. A copy of the archive starts without one.
    struct reading_cursor;
    struct cursor_slot {
        std::shared_ptr<reading_cursor> held;
        cursor_slot() = default;
        cursor_slot(const cursor_slot&) {}
        cursor_slot& operator=(const cursor_slot&) {
            held.reset();
            return *this;
        }
    };
    mutable cursor_slot cursor;
};
using archive_ref = std::shared_ptr<const opened_archive>;

// The settings the host gives (platform/dos/dos.h); reset_dos puts the defaults back.
bool archives_shown();
bool drives_read_only();

// Whether the regular file `name` in the directory `dir` (status `st`) is an archive that shows as
// a folder. Remembered by the file's identity and change time.
bool is_archive_file(int dir, const std::string& name, const struct stat& st);
// The archive `name` in `dir` (status `st`, from a walk), opened at depth 1; nullptr when it is
// none, cannot be read, or is no longer the file `st` describes. `held`: for the root of a pack's
// drive, which lasts as it was opened whatever becomes of the file (see `on_drive`).
archive_ref open_archive_file(int dir, const std::string& name, const struct stat& st, bool held = false);
// The nested archive at file `node` of `outer`, extracted and opened one level deeper.
archive_ref open_nested(const archive_ref& outer, uint32_t node);
// The bytes of file `node` as a memory file positioned at its start, or -1 when they cannot be
// read in full: damaged, encrypted, or larger than entry_bytes_max.
int extract_entry(const opened_archive& a, uint32_t node);
// What opening file `node` gives: its bytes in memory when `a` holds them (a small archive whose
// bytes are still those it was listed from, and an entry the pass over its entries kept), else a
// memory file as extract_entry makes; neither when it cannot be read.
struct opened_entry {
    std::shared_ptr<const std::vector<uint8_t>> memory;
    int fd = -1;
};
opened_entry open_entry(const opened_archive& a, uint32_t node);

// The attribute byte DOS shows for a node.
uint8_t attributes_of_node(const archive_node& n);
// The entries of the folder of an archive `at` is, with their attributes and sizes.
std::vector<dir_entry> list_folder(const level& at);

// Lists `bytes` as an archive at `depth` into a tree, as opening does; false when they are no
// archive. `cut_short`, when given, tells whether the listing stopped before the archive's end.
// For the fuzz target and tests: the same code the drive uses.
bool list_archive(int fd, int depth, std::vector<archive_node>& nodes, bool* cut_short = nullptr);
// Whether `prefix`, the first bytes of some file, starts an archive.
bool starts_archive(std::span<const uint8_t> prefix);
// Archive files up to this many bytes are read whole into memory (small_archive_bytes unless set;
// reset_archives puts it back). The fuzz target lowers it for some inputs, so that the way larger
// archives are read is driven too.
void set_whole_archive_limit(int64_t bytes);

void reset_archives();

}  // namespace pc::dos
