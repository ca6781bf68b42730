// What the archive layer keeps between calls, and the ways in that use it: files recognised as
// archives, the listings of small archives kept from recognising them to entering them, the entry
// extracted last, small archives read whole and their entries taken in one pass; the settings.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <tuple>

#include "platform/dos/archive_internal.h"

namespace pc::dos {
namespace {

// Recognised archives by file identity, change time and size: the format libarchive read each as,
// 0 for a file that is none.
using file_key = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t, int64_t, int64_t>;
std::map<file_key, int> recognised;

constexpr size_t recognised_max = 4096;

file_key key_of(const struct stat& st) {
    return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

using image_ref = std::shared_ptr<const std::vector<uint8_t>>;

// The whole of the small file `fd` (of `size` bytes), or nullptr when it is larger or cannot be
// read as that many bytes.
image_ref read_image(int fd, int64_t size) {
    if (size < 0 || size > whole_archive_limit) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t n = ::pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;
        done += static_cast<size_t>(n);
    }
    return bytes;
}

bool same_bytes(const image_ref& a, const image_ref& b) { return a && b && (a == b || *a == *b); }

// What recognising a small archive listed, kept for entering it: good only for a file whose
// identity and bytes are still the same, so a file rewritten within one tick of the clock that
// stamps it is never mistaken for what it was.
struct listed_archive {
    file_key key;
    image_ref image;
    std::vector<archive_node> nodes;
    int format = 0;
    bool cut_short = false;
};
constexpr size_t listings_kept_max = 8;
std::vector<listed_archive> listings_kept;

void keep_listing(listed_archive l) {
    if (listings_kept.size() >= listings_kept_max) listings_kept.erase(listings_kept.begin());
    listings_kept.push_back(std::move(l));
}

// Moves the kept listing of these bytes into `a`; false when there is none.
bool take_kept_listing(const file_key& key, const image_ref& image, opened_archive& a) {
    for (auto it = listings_kept.begin(); it != listings_kept.end(); ++it) {
        if (it->key != key || !same_bytes(it->image, image)) continue;
        a.nodes = std::move(it->nodes);
        a.format = it->format;
        a.cut_short = it->cut_short;
        a.image = std::move(it->image);
        listings_kept.erase(it);
        return true;
    }
    return false;
}

// A descriptor of its own (its own offset, at the start) on the memory file of the entry `a`
// keeps, or -1 when that is not the entry `n` or the archive's bytes have changed since.
int reopen_kept(const opened_archive& a, const archive_node& n) {
    const opened_archive::kept_entry& k = a.kept;
    if (!k.memory_file || k.entry != n.entry) return -1;
    struct stat st {};
    if (::fstat(a.bytes->fd, &st) != 0 || key_of(st) != key_of(k.bytes_then)) return -1;
    const std::string self = "/proc/self/fd/" + std::to_string(k.memory_file->fd);
    return ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
}

void keep_extracted(const opened_archive& a, const archive_node& n, int fd) {
    a.kept = {};
    struct stat st {};
    if (::fstat(a.bytes->fd, &st) != 0) return;
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return;
    a.kept = {n.entry, st, hold(kept)};
}

// The format of the archive file `fd` (whose source `s` is), 0 for none. A small one is listed
// whole from memory while it is told apart, and the listing kept for entering it.
int recognise(int fd, source& s) {
    struct stat st {};
    const image_ref image = ::fstat(fd, &st) == 0 ? read_image(fd, s.size) : nullptr;
    if (!image) return first_header_format(s);
    source from_memory;
    set_source_memory(from_memory, *image);
    listed_archive l{key_of(st), image, {}, 0, false};
    int first_format = 0;
    if (!list_source(from_memory, 1, l.nodes, l.format, &l.cut_short, &first_format)) return 0;
    keep_listing(std::move(l));
    return first_format;
}

// Whether the file `fd` holds exactly `image`, compared piece by piece.
bool file_holds(int fd, const std::vector<uint8_t>& image) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(image.size())) return false;
    std::array<uint8_t, 16384> piece;
    for (size_t done = 0; done < image.size();) {
        const size_t want = std::min(piece.size(), image.size() - done);
        const ssize_t n = ::pread(fd, piece.data(), want, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || std::memcmp(piece.data(), image.data() + done, static_cast<size_t>(n)) != 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool extractable(const opened_archive& a, uint32_t node) {
    if (node >= a.nodes.size()) return false;
    const archive_node& n = a.nodes[node];
    return !n.folder && n.entry >= 0 && !n.encrypted && n.size <= entry_bytes_max;
}

// One session of the pass of read_entries, from the header `start` on. It returns the ordinal of
// an entry whose data could not be read, for the next session to start after it; nullopt when
// the pass is over.
std::optional<size_t> read_entries_from(const opened_archive& a, const std::vector<uint32_t>& node_of, size_t start,
                                        uint64_t& left) {
    source s;
    set_source_memory(s, *a.image);
    utf8_names names;
    reader r = open_reader(s, a.format);
    if (!r) return std::nullopt;
    archive_entry* e = nullptr;
    for (size_t ordinal = 0; ordinal < node_of.size(); ++ordinal) {
        // A header the listing read and this pass cannot: what follows is left to extraction.
        if (!header_read(archive_read_next_header(r.get(), &e))) return std::nullopt;
        const uint32_t node = node_of[ordinal];
        // Moving on past an entry skips its data, as the listing did.
        if (ordinal < start || node == UINT32_MAX || !extractable(a, node) || a.nodes[node].size > left) continue;
        std::vector<uint8_t> data;
        data.reserve(static_cast<size_t>(a.nodes[node].size));
        switch (read_data(r.get(), left, data)) {
        case data_read::whole:
            left -= data.size();
            unpack_left -= data.size();
            a.entries[node].data = std::make_shared<const std::vector<uint8_t>>(std::move(data));
            break;
        case data_read::failed: a.entries[node].failed = true; return ordinal;
        case data_read::too_long: break;  // more than its header said: extracted on its own
        }
    }
    return std::nullopt;
}

// The pass over the entries of `a`, held in memory: each file's data is kept while they fit in
// kept_entry_bytes_max together. A read that fails ends its session, as extraction would end;
// the next one starts after that entry, as extracting the entry after it would. What the pass
// leaves out (past the limit, or after a header it cannot read) is extracted on its own.
void read_entries(const opened_archive& a) {
    a.entries_read = true;
    a.entries.assign(a.nodes.size(), {});
    std::vector<uint32_t> node_of;  // by header ordinal; UINT32_MAX for a header no file took
    for (uint32_t i = 0; i < a.nodes.size(); ++i) {
        const archive_node& n = a.nodes[i];
        if (n.folder || n.entry < 0) continue;
        const auto at = static_cast<size_t>(n.entry);
        if (at >= node_of.size()) node_of.resize(at + 1, UINT32_MAX);
        node_of[at] = i;
    }
    uint64_t left = std::min(kept_entry_bytes_max, unpack_left);
    for (size_t start = 0; start < node_of.size();) {
        const std::optional<size_t> failed = read_entries_from(a, node_of, start, left);
        if (!failed) return;
        start = *failed + 1;
    }
}

// What the pass over the entries of `a` found of file `node`; nullptr when `a` is not held in
// memory or its file no longer has the bytes it was listed from.
const opened_archive::kept_data* kept_of(const opened_archive& a, uint32_t node) {
    if (!a.image || node >= a.nodes.size()) return nullptr;
    if (a.on_drive && (!a.bytes || !file_holds(a.bytes->fd, *a.image))) return nullptr;
    if (!a.entries_read) read_entries(a);
    return &a.entries[node];
}

// The cursor of `a` ready to read on to the header `entry`: the one it has, when that reads the
// same bytes (`a`'s image when `from_image`, else its file as it is now) and is not past `entry`,
// or a new one; nullptr when the archive cannot be read.
opened_archive::reading_cursor* cursor_for(const opened_archive& a, int64_t entry, bool from_image) {
    std::shared_ptr<opened_archive::reading_cursor>& c = a.cursor.held;
    struct stat now {};
    if (!from_image && (!a.bytes || ::fstat(a.bytes->fd, &now) != 0)) return nullptr;
    if (c && c->from_image == from_image && c->er.at < entry && (from_image || key_of(now) == key_of(c->bytes_then)))
        return c.get();
    c = std::make_shared<opened_archive::reading_cursor>();
    c->from_image = from_image;
    c->bytes_then = now;
    const bool set = from_image ? (set_source_memory(c->er.s, *a.image), true) : set_source_fd(c->er.s, a.bytes->fd);
    if (!set || !start_reading(c->er, a.format)) c.reset();
    return c.get();
}

// Extracts file `node` into a memory file, from `a`'s image when `from_image`, else from its
// file as it is now; reading on from the entry extracted before when it lies earlier.
int extract_alone(const opened_archive& a, uint32_t node, bool from_image) {
    const archive_node& n = a.nodes[node];
    if (!from_image) {
        if (!a.bytes) return -1;
        if (const int kept = reopen_kept(a, n); kept >= 0) return kept;
    }
    if (n.size > unpack_left) return -1;
    opened_archive::reading_cursor* c = cursor_for(a, n.entry, from_image);
    if (!c) return -1;
    const uint64_t limit = std::min(entry_bytes_max, unpack_left);
    uint64_t unpacked = 0;
    const int out = extract_next(c->er, n.entry, limit, unpacked);
    spend_unpacked(unpacked, limit);
    if (out < 0) {
        a.cursor.held.reset();  // a new reader starts after a failure, as a session of its own would
        return -1;
    }
    if (!from_image) keep_extracted(a, n, out);
    return out;
}

}  // namespace

bool archives_shown() { return show_archives; }
bool drives_read_only() { return read_only; }

bool is_archive_file(int dir, const std::string& name, const struct stat& st) {
    if (!show_archives || !S_ISREG(st.st_mode)) return false;
    const file_key key = key_of(st);
    if (const auto it = recognised.find(key); it != recognised.end()) return it->second != 0;
    const int fd = open_same_file(dir, name, st);
    source s;
    int format = 0;
    if (fd >= 0 && set_source_fd(s, fd)) format = recognise(fd, s);
    if (fd >= 0) ::close(fd);
    if (recognised.size() >= recognised_max) recognised.clear();
    recognised[key] = format;
    return format != 0;
}

archive_ref open_archive_file(int dir, const std::string& name, const struct stat& st, bool held) {
    dir_handle fd = hold(open_same_file(dir, name, st));
    if (!fd) return nullptr;
    auto a = std::make_shared<opened_archive>();
    // Bytes recognised as they are now were told apart already.
    struct stat now {};
    if (::fstat(fd->fd, &now) != 0) return nullptr;
    if (const auto it = recognised.find(key_of(now)); it != recognised.end()) a->format = it->second;
    if (const image_ref image = read_image(fd->fd, now.st_size)) {
        if (!take_kept_listing(key_of(now), image, *a)) {
            source s;
            set_source_memory(s, *image);
            if (!list_source(s, 1, a->nodes, a->format, &a->cut_short)) return nullptr;
            a->image = image;
        }
    } else if (!list_archive_as(fd->fd, 1, a->nodes, a->format, &a->cut_short)) {
        return nullptr;
    }
    a->bytes = std::move(fd);
    a->on_drive = !held;
    a->depth = 1;
    return a;
}

archive_ref open_nested(const archive_ref& outer, uint32_t node) {
    if (!outer || outer->depth >= archive_depth_max || node >= outer->nodes.size() || !outer->nodes[node].nested) {
        return nullptr;
    }
    opened_entry bytes = open_entry(*outer, node);
    auto a = std::make_shared<opened_archive>();
    a->depth = outer->depth + 1;
    a->format = outer->nodes[node].nested_format;
    if (bytes.memory) {
        source s;
        set_source_memory(s, *bytes.memory);
        if (!list_source(s, a->depth, a->nodes, a->format, &a->cut_short)) return nullptr;
        a->image = std::move(bytes.memory);
        return a;
    }
    dir_handle fd = hold(bytes.fd);
    if (!fd) return nullptr;
    if (!list_archive_as(fd->fd, a->depth, a->nodes, a->format, &a->cut_short)) return nullptr;
    a->bytes = std::move(fd);
    return a;
}

opened_entry open_entry(const opened_archive& a, uint32_t node) {
    if (!extractable(a, node)) return {};
    const opened_archive::kept_data* k = kept_of(a, node);
    if (k && k->data) return {k->data, -1};
    if (k && k->failed) return {};
    return {nullptr, extract_alone(a, node, k != nullptr)};
}

int extract_entry(const opened_archive& a, uint32_t node) {
    opened_entry e = open_entry(a, node);
    return e.memory ? memory_file_of(*e.memory) : e.fd;
}

void reset_archives() {
    show_archives = true;
    read_only = false;
    whole_archive_limit = small_archive_bytes;
    unpack_left = UINT64_MAX;
    recognised.clear();
    listings_kept.clear();
}

void set_whole_archive_limit(int64_t bytes) { whole_archive_limit = bytes; }

}  // namespace pc::dos

namespace pc {

void set_unpack_budget(uint64_t bytes) { dos::unpack_left = bytes; }
uint64_t unpack_budget_left() { return dos::unpack_left; }

void show_archives_as_folders(bool on) {
    dos::show_archives = on;
    dos::recognised.clear();
    dos::listings_kept.clear();
}
void make_drives_read_only(bool on) { dos::read_only = on; }
bool archives_as_folders() { return dos::show_archives; }

}  // namespace pc
