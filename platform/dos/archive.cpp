// Archives as read-only folders, through libarchive: recognising, listing into a tree with 8.3
// names, and extracting one entry into a memory file.
#include "platform/dos/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "platform/dos/names.h"
#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace pc::dos {
namespace {

// The settings: see platform/dos/dos.h.
bool show_archives = true;
bool read_only = false;
int64_t whole_archive_limit = small_archive_bytes;

// Recognised archives by file identity, change time and size: the format libarchive read each as,
// 0 for a file that is none.
using file_key = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t, int64_t, int64_t>;
std::map<file_key, int> recognised;

// --- reading through libarchive ---------------------------------------------------------------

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
constexpr size_t first_block = 4096;

la_ssize_t read_source(archive*, void* context, const void** out) {
    auto* s = static_cast<source*>(context);
    if (s->fd < 0) {
        const int64_t n = std::min<int64_t>(s->size - s->offset, static_cast<int64_t>(s->buffer.size()));
        *out = s->memory.data() + s->offset;
        s->offset += n;
        return static_cast<la_ssize_t>(n);
    }
    s->block = std::clamp(s->block * 2, first_block, s->buffer.size());
    for (;;) {
        const ssize_t n = ::pread(s->fd, s->buffer.data(), s->block, s->offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        s->offset += n;
        *out = s->buffer.data();
        return n;
    }
}

la_int64_t seek_source(archive*, void* context, la_int64_t offset, int whence) {
    auto* s = static_cast<source*>(context);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->offset : s->size;
    const int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    s->offset = std::min(to, s->size);
    s->block = 0;
    return s->offset;
}

la_int64_t skip_source(archive*, void* context, la_int64_t request) {
    auto* s = static_cast<source*>(context);
    const int64_t n = std::clamp<int64_t>(request, 0, s->size - s->offset);
    s->offset += n;
    return n;
}

// The compressions around a tar.
void allow_filters(archive* a) {
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_filter_compress(a);
}

// The formats a pack comes in; text-like formats (mtree, uuencode) and raw data are left out so
// that no art file is ever taken for an archive.
void allow_formats(archive* a) {
    archive_read_support_format_zip(a);
    archive_read_support_format_lha(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_tar(a);
    allow_filters(a);
}

// With `format` (a code libarchive gave when the same bytes were listed) only that format is
// tried: the bytes were told apart once already, and setting up every reader again costs more
// than reading an entry's headers.
reader open_reader(source& s, int format = 0) {
    reader a(archive_read_new());
    if (!a) return nullptr;
    if (format != 0 && archive_read_support_format_by_code(a.get(), format) == ARCHIVE_OK) {
        allow_filters(a.get());
    } else {
        a.reset(archive_read_new());
        if (!a) return nullptr;
        allow_formats(a.get());
    }
    archive_read_set_read_callback(a.get(), read_source);
    archive_read_set_seek_callback(a.get(), seek_source);
    archive_read_set_skip_callback(a.get(), skip_source);
    archive_read_set_callback_data(a.get(), &s);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) return nullptr;
    return a;
}

bool header_read(int result) { return result == ARCHIVE_OK || result == ARCHIVE_WARN; }

bool set_source_fd(source& s, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    s.fd = fd;
    s.size = st.st_size;
    return true;
}

// --- names -------------------------------------------------------------------------------------

// An entry's name as UTF-8: newer archives store UTF-8, older ones the PC's code page.
std::string decoded_name(std::string_view raw) {
    if (is_utf8(raw)) return std::string(raw);
    std::string out;
    for (char c : raw) append_utf8_of_cp437(out, static_cast<uint8_t>(c));
    return out;
}

// The folders and name of an entry inside the archive: "/" and "\" separate, an absolute name
// starts at the root, "." is nothing and ".." goes up no further than the root.
std::vector<std::string> components_of(const std::string& name) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (!out.empty()) out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.push_back(part);
        }
        start = end + 1;
    }
    return out;
}

// --- the tree --------------------------------------------------------------------------------

// Builds the tree while the headers are read; children are found through an index until the end.
struct tree_builder {
    std::vector<archive_node>& nodes;
    std::map<std::pair<uint32_t, std::string>, uint32_t> index;

    // The child `name` of `folder`, made when missing; nullopt when a file already holds the name
    // a folder needs, or the other way round.
    std::optional<uint32_t> child(uint32_t folder, const std::string& name, bool as_folder) {
        const auto [it, made] = index.try_emplace({folder, name}, static_cast<uint32_t>(nodes.size()));
        if (!made) {
            if (nodes[it->second].folder != as_folder) return std::nullopt;
            return it->second;
        }
        archive_node n;
        n.name = name;
        n.folder = as_folder;
        nodes.push_back(std::move(n));
        nodes[folder].children.push_back(it->second);
        return it->second;
    }

    // Places an entry; its folders are implied by its path. nullopt when its place is taken.
    std::optional<uint32_t> place(const std::vector<std::string>& parts, bool folder) {
        uint32_t at = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            const auto next = child(at, parts[i], folder || !last);
            if (!next) return std::nullopt;
            if (last && !folder && nodes[*next].entry >= 0) return std::nullopt;  // a second copy
            at = *next;
        }
        return at;
    }
};

// Each folder's children by name, with the 8.3 names a host directory of those names would show.
void name_children(std::vector<archive_node>& nodes) {
    for (archive_node& folder : nodes) {
        if (!folder.folder) continue;
        std::sort(folder.children.begin(), folder.children.end(),
                  [&](uint32_t a, uint32_t b) { return nodes[a].name < nodes[b].name; });
        std::vector<std::string> names;
        names.reserve(folder.children.size());
        for (uint32_t c : folder.children) names.push_back(nodes[c].name);
        const std::vector<std::string> short_names = dos_names::short_names(names);
        for (size_t i = 0; i < folder.children.size(); ++i) nodes[folder.children[i]].dos_name = short_names[i];
        for (uint32_t c : folder.children) {
            if (!nodes[c].dos_name.empty()) folder.by_dos_name.push_back(c);
        }
        std::stable_sort(folder.by_dos_name.begin(), folder.by_dos_name.end(),
                         [&](uint32_t a, uint32_t b) { return nodes[a].dos_name < nodes[b].dos_name; });
    }
}

// Entries worth probing for an archive inside: reading the start of an entry makes libarchive
// unpack a block of it, which for every entry of a large pack would cost more than listing it.
bool named_like_archive(std::string_view name) {
    constexpr std::array<std::string_view, 14> extensions = {".zip", ".lzh", ".lha", ".rar", ".7z",  ".cab", ".tar",
                                                             ".tgz", ".gz",  ".bz2", ".xz",  ".tbz", ".txz", ".zst"};
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext(name.substr(dot));
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

int first_header_format(source& s);

// Whether the entry `a` is at starts an archive. When the probe saw all of the entry, `whole_format`
// becomes the format it read it as: opening it then tries no other.
bool probe_nested(archive* a, int& whole_format) {
    std::array<uint8_t, nested_probe_bytes> prefix;
    size_t got = 0;
    bool ended = false;
    while (got < prefix.size()) {
        const la_ssize_t n = archive_read_data(a, prefix.data() + got, prefix.size() - got);
        ended = n == 0;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got == 0) return false;
    source s;
    s.memory = {prefix.data(), got};
    s.size = static_cast<int64_t>(got);
    const int format = first_header_format(s);
    if (ended) whole_format = format;
    return format != 0;
}

// One header: a folder or a regular file; links, devices and second copies are left out.
void add_entry(archive* a, archive_entry* e, int64_t ordinal, int depth, tree_builder& tree) {
    const mode_t type = archive_entry_filetype(e);
    const char* raw = archive_entry_pathname(e);
    if (!raw || archive_entry_hardlink(e) || (type != AE_IFDIR && type != AE_IFREG)) return;
    const std::vector<std::string> parts = components_of(decoded_name(raw));
    if (parts.empty()) return;
    const auto at = tree.place(parts, type == AE_IFDIR);
    if (!at || type == AE_IFDIR) return;
    archive_node& n = tree.nodes[*at];
    n.entry = ordinal;
    n.encrypted = archive_entry_is_encrypted(e) != 0;
    n.size = archive_entry_size_is_set(e) ? static_cast<uint64_t>(std::max<la_int64_t>(archive_entry_size(e), 0)) : 0;
    if (depth < archive_depth_max && !n.encrypted && named_like_archive(n.name)) {
        n.nested = probe_nested(a, n.nested_format);
    }
}

constexpr size_t recognised_max = 4096;

file_key key_of(const struct stat& st) {
    return {st.st_dev,          st.st_ino,         st.st_size,        st.st_mtim.tv_sec,
            st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// The file `name` of `dir` opened for reading, if it is still the one `st` describes.
int open_same_file(int dir, const std::string& name, const struct stat& st) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The format of the archive whose first header `s` starts with; 0 for none.
int first_header_format(source& s) {
    utf8_names names;
    reader a = open_reader(s);
    archive_entry* e = nullptr;
    if (!a || !header_read(archive_read_next_header(a.get(), &e))) return 0;
    return archive_format(a.get());
}

// Copies the data of the entry `a` is at into the memory file `out`; false past the limit.
bool copy_data(archive* a, int out) {
    std::array<uint8_t, 65536> chunk;
    uint64_t total = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
        if (n == 0) return true;
        if (n < 0) return false;
        total += static_cast<uint64_t>(n);
        if (total > entry_bytes_max) return false;
        for (la_ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, chunk.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

// The listing of list_archive from `s`, read as `format` when it is known (not 0); `format`
// becomes the format the archive was read as, `first_format` (when given) the one its first header
// was read as, which is what recognising it tells.
bool list_source(source& s, int depth, std::vector<archive_node>& nodes, int& format, bool* cut_short,
                 int* first_format = nullptr) {
    utf8_names names;
    reader a = open_reader(s, format);
    if (!a) return false;
    nodes.assign(1, archive_node{});
    nodes[0].folder = true;
    tree_builder tree{nodes, {}};
    archive_entry* e = nullptr;
    int64_t ordinal = 0;
    // A damaged archive shows what comes before the damage.
    int result = ARCHIVE_OK;
    for (; ordinal < static_cast<int64_t>(archive_entries_max); ++ordinal) {
        result = archive_read_next_header(a.get(), &e);
        if (!header_read(result)) break;
        if (ordinal == 0 && first_format) *first_format = archive_format(a.get());
        add_entry(a.get(), e, ordinal, depth, tree);
    }
    if (ordinal == 0) return false;
    if (cut_short) *cut_short = result != ARCHIVE_EOF;
    name_children(nodes);
    format = archive_format(a.get());
    return true;
}

bool list_archive_as(int fd, int depth, std::vector<archive_node>& nodes, int& format, bool* cut_short) {
    source s;
    if (!set_source_fd(s, fd)) return false;
    return list_source(s, depth, nodes, format, cut_short);
}

using image_ref = std::shared_ptr<const std::vector<uint8_t>>;

void set_source_memory(source& s, const std::vector<uint8_t>& bytes) {
    s.fd = -1;
    s.memory = bytes;
    s.offset = 0;
    s.size = static_cast<int64_t>(bytes.size());
}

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

}  // namespace

bool archives_shown() { return show_archives; }
bool drives_read_only() { return read_only; }

bool starts_archive(std::span<const uint8_t> prefix) {
    source s;
    s.memory = prefix;
    s.size = static_cast<int64_t>(prefix.size());
    return first_header_format(s) != 0;
}

bool list_archive(int fd, int depth, std::vector<archive_node>& nodes, bool* cut_short) {
    int format = 0;
    return list_archive_as(fd, depth, nodes, format, cut_short);
}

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

archive_ref open_archive_file(int dir, const std::string& name, const struct stat& st) {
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
    a->on_drive = true;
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

namespace {

// A file in memory for one extracted entry: a memfd, or where the system has none (the page, whose
// files all live in memory anyway) a temporary file that is unlinked at once.
int memory_file() {
    const int fd = ::memfd_create("marl-entry", MFD_CLOEXEC);
    if (fd >= 0 || errno != ENOSYS) return fd;
    std::array<char, 32> name{};
    std::copy_n("/tmp/marl-entry-XXXXXX", 23, name.begin());
    const int out = ::mkstemp(name.data());
    if (out >= 0) ::unlink(name.data());
    return out;
}

// A memory file holding `bytes`, positioned at its start; -1 when it cannot be made.
int memory_file_of(const std::vector<uint8_t>& bytes) {
    const int out = memory_file();
    if (out < 0) return -1;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t w = ::write(out, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ::close(out);
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    if (::lseek(out, 0, SEEK_SET) != 0) {
        ::close(out);
        return -1;
    }
    return out;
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

enum class data_read { whole, failed, too_long };

// All of the data of the entry `a` is at, while it stays within `limit` bytes.
data_read read_data(archive* a, uint64_t limit, std::vector<uint8_t>& out) {
    std::array<uint8_t, 16384> chunk;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
        if (n == 0) return data_read::whole;
        if (n < 0) return data_read::failed;
        if (out.size() + static_cast<size_t>(n) > limit) return data_read::too_long;
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    }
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
    uint64_t left = kept_entry_bytes_max;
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

// Extracts file `node` into a memory file in a session of its own, from `a`'s image when
// `from_image`, else from its file as it is now.
int extract_alone(const opened_archive& a, uint32_t node, bool from_image) {
    const archive_node& n = a.nodes[node];
    source s;
    if (from_image) {
        set_source_memory(s, *a.image);
    } else {
        if (!a.bytes || !set_source_fd(s, a.bytes->fd)) return -1;
        if (const int kept = reopen_kept(a, n); kept >= 0) return kept;
    }
    utf8_names names;
    reader r = open_reader(s, a.format);
    if (!r) return -1;
    archive_entry* e = nullptr;
    for (int64_t ordinal = 0; ordinal <= n.entry; ++ordinal) {
        if (!header_read(archive_read_next_header(r.get(), &e))) return -1;
    }
    const int out = memory_file();
    if (out < 0) return -1;
    if (!copy_data(r.get(), out) || ::lseek(out, 0, SEEK_SET) != 0) {
        ::close(out);
        return -1;
    }
    if (!from_image) keep_extracted(a, n, out);
    return out;
}

}  // namespace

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

int64_t child_named(const std::vector<archive_node>& nodes, uint32_t folder, const std::string& dos_name) {
    if (folder >= nodes.size()) return -1;
    const std::vector<uint32_t>& listed = nodes[folder].by_dos_name;
    const auto it = std::lower_bound(listed.begin(), listed.end(), dos_name,
                                     [&](uint32_t c, const std::string& name) { return nodes[c].dos_name < name; });
    return it != listed.end() && nodes[*it].dos_name == dos_name ? static_cast<int64_t>(*it) : -1;
}

uint8_t attributes_of_node(const archive_node& n) {
    const uint8_t hidden = n.name.starts_with('.') ? fa::hidden : 0;
    return static_cast<uint8_t>(hidden | fa::read_only | (n.folder || n.nested ? fa::directory : fa::archive));
}

std::vector<dir_entry> list_folder(const level& at) {
    std::vector<dir_entry> out;
    if (!at.archive || at.node >= at.archive->nodes.size()) return out;
    for (const uint32_t c : at.archive->nodes[at.node].children) {
        const archive_node& n = at.archive->nodes[c];
        if (n.dos_name.empty()) continue;
        const bool shown_as_file = !n.folder && !n.nested;
        const uint32_t size = shown_as_file ? static_cast<uint32_t>(std::min<uint64_t>(n.size, UINT32_MAX)) : 0;
        out.push_back({n.name, n.dos_name, attributes_of_node(n), size});
    }
    return out;
}

void reset_archives() {
    show_archives = true;
    read_only = false;
    whole_archive_limit = small_archive_bytes;
    recognised.clear();
    listings_kept.clear();
}

void set_whole_archive_limit(int64_t bytes) { whole_archive_limit = bytes; }

}  // namespace pc::dos

namespace pc {

void show_archives_as_folders(bool on) {
    dos::show_archives = on;
    dos::recognised.clear();
    dos::listings_kept.clear();
}
void make_drives_read_only(bool on) { dos::read_only = on; }
bool archives_as_folders() { return dos::show_archives; }

}  // namespace pc
