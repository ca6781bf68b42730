// Internal to the archive files: what reading through libarchive (archive_reading.cpp), the tree
// of names (archive_tree.cpp) and the caches with the ways in (archive_caches.cpp) share.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/archive.h"

namespace pc::dos {

// --- the settings: see platform/dos/dos.h --------------------------------------------------------

inline bool show_archives = true;
inline bool read_only = false;
inline int64_t whole_archive_limit = small_archive_bytes;

// --- reading through libarchive (archive_reading.cpp) ---------------------------------------------

struct reader_closer {
    void operator()(archive* a) const { archive_read_free(a); }
};
using reader = std::unique_ptr<archive, reader_closer>;

// libarchive turns names into the locale's form; a UTF-8 locale for this thread alone keeps UTF-8
// names whole and hands other names over as their bytes.
struct utf8_names {
    locale_t before = nullptr;
    utf8_names() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (utf8) before = ::uselocale(utf8);
    }
    ~utf8_names() {
        if (before) ::uselocale(before);
    }
    utf8_names(const utf8_names&) = delete;
    utf8_names& operator=(const utf8_names&) = delete;
};

// The bytes libarchive reads: a descriptor read at an offset of our own, or a block of memory.
// Reads start small after a seek (a listing reads one small header per entry) and grow while
// they go on (reading an entry's data).
struct source {
    int fd = -1;
    std::span<const uint8_t> memory;
    int64_t offset = 0, size = 0;
    size_t block = 0;
    std::array<uint8_t, 65536> buffer;
};

// With `format` (a code libarchive gave when the same bytes were listed) only that format is
// tried: the bytes were told apart once already, and setting up every reader again costs more
// than reading an entry's headers.
reader open_reader(source& s, int format = 0);
bool header_read(int result);
bool set_source_fd(source& s, int fd);
void set_source_memory(source& s, const std::vector<uint8_t>& bytes);
// The format of the archive whose first header `s` starts with; 0 for none.
int first_header_format(source& s);
// The file `name` of `dir` opened for reading, if it is still the one `st` describes.
int open_same_file(int dir, const std::string& name, const struct stat& st);

// Whether the entry `a` is at starts an archive. When the probe saw all of the entry, `whole_format`
// becomes the format it read it as: opening it then tries no other.
bool probe_nested(archive* a, int& whole_format);
// Copies the data of the entry `a` is at into the memory file `out`, counting the bytes in
// `unpacked`; false past `limit` bytes.
bool copy_data(archive* a, int out, uint64_t limit, uint64_t& unpacked);
enum class data_read { whole, failed, too_long };
// All of the data of the entry `a` is at, while it stays within `limit` bytes.
data_read read_data(archive* a, uint64_t limit, std::vector<uint8_t>& out);

// The listing of list_archive from `s`, read as `format` when it is known (not 0); `format`
// becomes the format the archive was read as, `first_format` (when given) the one its first header
// was read as, which is what recognising it tells.
bool list_source(source& s, int depth, std::vector<archive_node>& nodes, int& format, bool* cut_short,
                 int* first_format = nullptr);
bool list_archive_as(int fd, int depth, std::vector<archive_node>& nodes, int& format, bool* cut_short);

// A file in memory for one extracted entry, and one holding `bytes` positioned at its start; -1
// when it cannot be made.
int memory_file();
int memory_file_of(const std::vector<uint8_t>& bytes);
// A reader of `s` kept from one extraction to the next, at the header `at` it read last: a later
// entry is reached by reading on, not over every header before it again. Reading an entry's data
// and moving past it leave the reader where a new one that skipped that data would be.
struct entry_reader {
    source s;
    reader r;
    int64_t at = -1;
};
// Starts the reader of `er`, whose source is set, as `format`.
bool start_reading(entry_reader& er, int format);
// Reads on to the header with ordinal `entry` (later than `at`) and its data into a memory file
// positioned at its start, unpacking at most `limit` bytes (`unpacked` counts what it did); -1
// when they cannot be read in full, after which the reader is of no further use.
int extract_next(entry_reader& er, int64_t entry, uint64_t limit, uint64_t& unpacked);

// What an archive keeps of the reader it extracted with last (see opened_archive::cursor).
struct opened_archive::reading_cursor {
    entry_reader er;
    bool from_image = false;
    struct stat bytes_then {};  // of the archive's file when the reader began: it reads only those bytes
};

// --- what may still be unpacked: see set_unpack_budget ----------------------------------------------

inline uint64_t unpack_left = UINT64_MAX;
// Spends what an extraction unpacked; one stopped by the budget leaves nothing.
inline void spend_unpacked(uint64_t unpacked, uint64_t limit) {
    unpack_left = unpacked > limit && limit == unpack_left ? 0 : unpack_left - std::min(unpacked, unpack_left);
}

// --- the tree (archive_tree.cpp) ------------------------------------------------------------------

// Builds the tree while the headers are read; folders are found through an index until the end.
// Nothing is dropped for its name: a file named as a folder beside it, or as another file (a
// second copy), is placed beside it, and listing gives each a name of its own.
struct tree_builder {
    std::vector<archive_node>& nodes;
    std::map<std::pair<uint32_t, std::string>, uint32_t> index;  // folders by parent and name

    // The folder `name` of `folder`, made when missing.
    uint32_t folder_named(uint32_t folder, const std::string& name);
    // Places an entry; its folders are implied by its path.
    uint32_t place(const std::vector<std::string>& parts, bool folder);
};

// Each folder's children by name (in the order of their headers where names are the same), with
// the 8.3 names a host directory of those names would show.
void name_children(std::vector<archive_node>& nodes);
// One header: a folder or a regular file. Links, hard links, devices and files whose name names
// nothing or cannot be read are left out, counted in the root.
void add_entry(archive* a, archive_entry* e, int64_t ordinal, int depth, tree_builder& tree);

}  // namespace pc::dos
