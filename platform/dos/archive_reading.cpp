// Reading archives through libarchive: the bytes it reads (a descriptor or memory), readers of
// the allowed formats, the listing of every header into a tree, and one entry's data.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/dos/archive_internal.h"

namespace pc::dos {
namespace {

// Bytes flow from a source through the read, seek and skip callbacks into a libarchive reader,
// whose headers go to the tree builder and whose data goes to a vector or a memory file. The
// source's offset is the one position the callbacks share, so a descriptor's own offset is never
// used. A source has to be set before open_reader and has to outlive the reader, which keeps a
// pointer to it. Entry data can be read only after that entry's header, so listing and extraction
// both walk the headers in order and count them the same way.
constexpr size_t first_block = 4096;

// Memory is handed out in place, at most one buffer's length per call, with no copy. Returning 0
// tells libarchive the input has ended, -1 that reading failed.
la_ssize_t read_source(archive*, void* context, const void** out) {
    auto* s = static_cast<source*>(context);
    if (s->fd < 0) {
        const int64_t n = std::min<int64_t>(s->size - s->offset, static_cast<int64_t>(s->buffer.size()));
        *out = s->memory.data() + s->offset;
        s->offset += n;
        return static_cast<la_ssize_t>(n);
    }
    // After a seek the block is 0, so the reads that follow ask for 4096, 8192, 16384, 32768 and
    // then 65536 bytes, where the size stays.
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

// SEEK_CUR counts from the end of the last block handed out, since that is where the offset
// stands. A target before the start fails, and one past the end stops at the size, which keeps the
// length computed for a memory read from going negative.
la_int64_t seek_source(archive*, void* context, la_int64_t offset, int whence) {
    auto* s = static_cast<source*>(context);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->offset : s->size;
    const int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    s->offset = std::min(to, s->size);
    s->block = 0;
    return s->offset;
}

// Returns how far it really moved, which is less than asked near the end. The block size is kept,
// unlike after a seek.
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

}  // namespace

// The reader holds the address of `s`, so the source must not move or go away while the reader
// lives.
reader open_reader(source& s, int format) {
    reader a(archive_read_new());
    if (!a) return nullptr;
    // A format code says nothing about compression around it, so the filters are added here too.
    // When libarchive does not take the code, a fresh reader tries every allowed format instead.
    if (format != 0 && archive_read_support_format_by_code(a.get(), format) == ARCHIVE_OK) {
        allow_filters(a.get());
    } else {
        a.reset(archive_read_new());
        if (!a) return nullptr;
        allow_formats(a.get());
    }
    // LHA packs come from DOS, their names in code page 437; libarchive would read them as CP932
    // and stop the listing at the first name that does not convert. (Without LHA among the
    // formats the option is not taken, which changes nothing.)
    archive_read_set_format_option(a.get(), "lha", "hdrcharset", "CP437");
    archive_read_set_read_callback(a.get(), read_source);
    archive_read_set_seek_callback(a.get(), seek_source);
    archive_read_set_skip_callback(a.get(), skip_source);
    archive_read_set_callback_data(a.get(), &s);
    if (archive_read_open1(a.get()) != ARCHIVE_OK) return nullptr;
    return a;
}

bool header_read(int result) { return result == ARCHIVE_OK || result == ARCHIVE_WARN; }

// The descriptor is borrowed and never closed here. The offset is not reset, so `s` should be a
// fresh source.
bool set_source_fd(source& s, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    s.fd = fd;
    s.size = st.st_size;
    return true;
}

// Only a view of `bytes` is kept: the vector must stay alive and unchanged in size while `s` is
// read. The fd of -1 is what makes read_source take the memory branch.
void set_source_memory(source& s, const std::vector<uint8_t>& bytes) {
    s.fd = -1;
    s.memory = bytes;
    s.offset = 0;
    s.size = static_cast<int64_t>(bytes.size());
}

// The format is known only once a header has been read, so input without a readable first header,
// empty input included, gives 0.
int first_header_format(source& s) {
    utf8_names names;
    reader a = open_reader(s);
    archive_entry* e = nullptr;
    if (!a || !header_read(archive_read_next_header(a.get(), &e))) return 0;
    return archive_format(a.get());
}

int open_same_file(int dir, const std::string& name, const struct stat& st) {
    // O_NONBLOCK keeps the open from waiting if the name has become a FIFO, and O_NOFOLLOW refuses
    // a symbolic link.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return -1;
    struct stat now {};
    // The check is made on the opened descriptor, so a later rename cannot affect it. Size and
    // times are not compared: a file rewritten in place still opens.
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// This uses up the start of the entry's data in the outer reader, which can then only move on to
// the next header.
bool probe_nested(archive* a, int& whole_format) {
    std::array<uint8_t, nested_probe_bytes> prefix;
    size_t got = 0;
    bool ended = false;
    while (got < prefix.size()) {
        const la_ssize_t n = archive_read_data(a, prefix.data() + got, prefix.size() - got);
        // Only a read of 0 proves the entry was seen whole. One of 100 bytes gives 100, then 0;
        // one of exactly 4096 fills the prefix and leaves the loop with `ended` false, so its
        // format is not recorded.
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

bool copy_data(archive* a, int out, uint64_t limit, uint64_t& unpacked) {
    std::array<uint8_t, 65536> chunk;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
        if (n == 0) return true;
        if (n < 0) return false;
        // Counted before the check, so a stop at the limit leaves `unpacked` above it, which is
        // how spend_unpacked recognises a spent budget. With a limit of 100000 and full chunks,
        // the second brings the count to 131072 and is not written.
        unpacked += static_cast<uint64_t>(n);
        if (unpacked > limit) return false;
        for (la_ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, chunk.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

data_read read_data(archive* a, uint64_t limit, std::vector<uint8_t>& out) {
    std::array<uint8_t, 16384> chunk;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
        if (n == 0) return data_read::whole;
        if (n < 0) return data_read::failed;
        // Checked before appending, so `out` never grows past the limit; what was read earlier
        // stays in it.
        if (out.size() + static_cast<size_t>(n) > limit) return data_read::too_long;
        out.insert(out.end(), chunk.begin(), chunk.begin() + n);
    }
}

bool list_source(source& s, int depth, std::vector<archive_node>& nodes, int& format, bool* cut_short,
                 int* first_format) {
    utf8_names names;
    reader a = open_reader(s, format);
    if (!a) return false;
    // Node 0 is the root, which must exist before any entry is placed.
    nodes.assign(1, archive_node{});
    nodes[0].folder = true;
    tree_builder tree{nodes, {}};
    archive_entry* e = nullptr;
    int64_t ordinal = 0;
    // A damaged archive shows what comes before the damage.
    int result = ARCHIVE_OK;
    // The ordinal counts every header, also those add_entry leaves out, because extract_next finds
    // an entry by counting headers again.
    for (; ordinal < static_cast<int64_t>(archive_entries_max); ++ordinal) {
        result = archive_read_next_header(a.get(), &e);
        if (!header_read(result)) break;
        if (ordinal == 0 && first_format) *first_format = archive_format(a.get());
        add_entry(a.get(), e, ordinal, depth, tree);
    }
    // No header at all means no archive, so an archive that is valid but empty is refused as well.
    if (ordinal == 0) return false;
    // Stopping at the entry limit leaves `result` at the last good header's code, so that counts
    // as cut short too.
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

// A file in memory for one extracted entry: a memfd, or where the system has none (the page, whose
// files all live in memory anyway) a temporary file that is unlinked at once.
int memory_file() {
    const int fd = ::memfd_create("marl-entry", MFD_CLOEXEC);
    if (fd >= 0 || errno != ENOSYS) return fd;
    std::array<char, 32> name{};
    // The 23 characters are the 22 of the template and its terminating zero; mkstemp needs a
    // writable array because it replaces the X's.
    std::copy_n("/tmp/marl-entry-XXXXXX", 23, name.begin());
    const int out = ::mkstemp(name.data());
    if (out >= 0) ::unlink(name.data());
    return out;
}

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
    // Writing left the offset at the end, and callers expect to read from the start.
    if (::lseek(out, 0, SEEK_SET) != 0) {
        ::close(out);
        return -1;
    }
    return out;
}

bool start_reading(entry_reader& er, int format) {
    utf8_names names;
    er.r = open_reader(er.s, format);
    // -1 stands before the first header, so entry 0 is reached by reading one header.
    er.at = -1;
    return er.r != nullptr;
}

int extract_next(entry_reader& er, int64_t entry, uint64_t limit, uint64_t& unpacked) {
    utf8_names names;
    archive_entry* e = nullptr;
    // With `at` 2 and `entry` 5, headers 3, 4 and 5 are read and the reader then stands at the
    // data of 5. An `entry` not later than `at` would read no header, so the caller has to start a
    // new reader for it.
    for (; er.at < entry; ++er.at) {
        if (!header_read(archive_read_next_header(er.r.get(), &e))) return -1;
    }
    const int out = memory_file();
    if (out < 0) return -1;
    if (!copy_data(er.r.get(), out, limit, unpacked) || ::lseek(out, 0, SEEK_SET) != 0) {
        ::close(out);
        return -1;
    }
    return out;
}

bool starts_archive(std::span<const uint8_t> prefix) {
    source s;
    s.memory = prefix;
    s.size = static_cast<int64_t>(prefix.size());
    return first_header_format(s) != 0;
}

bool list_archive(int fd, int depth, std::vector<archive_node>& nodes, bool* cut_short) {
    // Starting from 0 lets every allowed format be tried; the format found is dropped.
    int format = 0;
    return list_archive_as(fd, depth, nodes, format, cut_short);
}

}  // namespace pc::dos
