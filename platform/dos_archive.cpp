// Archives as read-only folders, through libarchive: recognising, listing into a tree with 8.3
// names, and extracting one entry into a memory file.
#include "platform/dos_archive.h"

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
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

#include "platform/cp437.h"
#include "platform/dos_names.h"

namespace pc::dos {
namespace {

// The settings: see platform/dos.h.
bool show_archives = true;
bool read_only = false;

// Recognised archives by file identity, change time and size.
using file_key = std::tuple<dev_t, ino_t, off_t, int64_t, int64_t, int64_t, int64_t>;
std::map<file_key, bool> recognised;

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
    archive_read_support_filter_gzip(a);
    archive_read_support_filter_bzip2(a);
    archive_read_support_filter_xz(a);
    archive_read_support_filter_lzma(a);
    archive_read_support_filter_zstd(a);
    archive_read_support_filter_compress(a);
}

reader open_reader(source& s) {
    reader a(archive_read_new());
    if (!a) return nullptr;
    allow_formats(a.get());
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

bool valid_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<uint8_t>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2)) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// An entry's name as UTF-8: newer archives store UTF-8, older ones the PC's code page.
std::string decoded_name(std::string_view raw) {
    if (valid_utf8(raw)) return std::string(raw);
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

bool probe_nested(archive* a) {
    std::array<uint8_t, nested_probe_bytes> prefix;
    size_t got = 0;
    while (got < prefix.size()) {
        const la_ssize_t n = archive_read_data(a, prefix.data() + got, prefix.size() - got);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got > 0 && starts_archive({prefix.data(), got});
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
    if (depth < archive_depth_max && !n.encrypted && named_like_archive(n.name)) n.nested = probe_nested(a);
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

bool first_header_reads(source& s) {
    utf8_names names;
    reader a = open_reader(s);
    archive_entry* e = nullptr;
    return a && header_read(archive_read_next_header(a.get(), &e));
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

}  // namespace

bool archives_shown() { return show_archives; }
bool drives_read_only() { return read_only; }

bool starts_archive(std::span<const uint8_t> prefix) {
    source s;
    s.memory = prefix;
    s.size = static_cast<int64_t>(prefix.size());
    return first_header_reads(s);
}

bool list_archive(int fd, int depth, std::vector<archive_node>& nodes, bool* cut_short) {
    source s;
    if (!set_source_fd(s, fd)) return false;
    utf8_names names;
    reader a = open_reader(s);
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
        add_entry(a.get(), e, ordinal, depth, tree);
    }
    if (ordinal == 0) return false;
    if (cut_short) *cut_short = result != ARCHIVE_EOF;
    name_children(nodes);
    return true;
}

bool is_archive_file(int dir, const std::string& name, const struct stat& st) {
    if (!show_archives || !S_ISREG(st.st_mode)) return false;
    const file_key key = key_of(st);
    if (const auto it = recognised.find(key); it != recognised.end()) return it->second;
    const int fd = open_same_file(dir, name, st);
    source s;
    const bool yes = fd >= 0 && set_source_fd(s, fd) && first_header_reads(s);
    if (fd >= 0) ::close(fd);
    if (recognised.size() >= recognised_max) recognised.clear();
    recognised[key] = yes;
    return yes;
}

archive_ref open_archive_file(int dir, const std::string& name, const struct stat& st) {
    dir_handle fd = hold(open_same_file(dir, name, st));
    if (!fd) return nullptr;
    auto a = std::make_shared<opened_archive>();
    if (!list_archive(fd->fd, 1, a->nodes, &a->cut_short)) return nullptr;
    a->bytes = std::move(fd);
    a->on_drive = true;
    a->depth = 1;
    return a;
}

archive_ref open_nested(const archive_ref& outer, uint32_t node) {
    if (!outer || outer->depth >= archive_depth_max || node >= outer->nodes.size() || !outer->nodes[node].nested) {
        return nullptr;
    }
    dir_handle fd = hold(extract_entry(*outer, node));
    if (!fd) return nullptr;
    auto a = std::make_shared<opened_archive>();
    if (!list_archive(fd->fd, outer->depth + 1, a->nodes, &a->cut_short)) return nullptr;
    a->bytes = std::move(fd);
    a->depth = outer->depth + 1;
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

}  // namespace

int extract_entry(const opened_archive& a, uint32_t node) {
    if (node >= a.nodes.size()) return -1;
    const archive_node& n = a.nodes[node];
    if (n.folder || n.entry < 0 || n.encrypted || n.size > entry_bytes_max) return -1;
    source s;
    if (!a.bytes || !set_source_fd(s, a.bytes->fd)) return -1;
    utf8_names names;
    reader r = open_reader(s);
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
    return out;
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
    recognised.clear();
}

}  // namespace pc::dos

namespace pc {

void show_archives_as_folders(bool on) {
    dos::show_archives = on;
    dos::recognised.clear();
}
void make_drives_read_only(bool on) { dos::read_only = on; }
bool archives_as_folders() { return dos::show_archives; }

}  // namespace pc
