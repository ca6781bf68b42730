// Text streams and DOS file handles over host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/dos/archive.h"
#include "platform/dos/files.h"
#include "platform/text/control_bytes.h"
#include "platform/text/libc.h"

namespace pc {
namespace dos {
namespace {

constexpr uint8_t ctrl_z = ascii::sub;
constexpr uint32_t max_read_per_call = 49152;  // 0C000h, what one DOS transfer moves here

int free_slot() {
    for (int h = first_file_handle; h < handle_table_size; ++h) {
        if (!files[h].in_use()) return h;
    }
    return -1;
}

// Text mode on the `n` bytes at `p`: the first 1Ah ends the file, every CR is dropped.
// Returns how many bytes are left; `ended` tells that a 1Ah was met.
size_t to_text(uint8_t* p, size_t n, bool& ended) {
    if (const void* z = std::memchr(p, ctrl_z, n)) {
        n = static_cast<size_t>(static_cast<const uint8_t*>(z) - p);
        ended = true;
    }
    // What lies between two CRs moves down in one piece: text files have a CR a line, and art
    // that has one every few bytes still moves each piece at once.
    const uint8_t* const end = p + n;
    auto* cr = static_cast<uint8_t*>(std::memchr(p, '\r', n));
    if (!cr) return n;
    uint8_t* out = cr;
    for (const uint8_t* q = cr + 1; q < end;) {
        const auto* next = static_cast<const uint8_t*>(std::memchr(q, '\r', static_cast<size_t>(end - q)));
        const uint8_t* const piece_end = next ? next : end;
        std::memmove(out, q, static_cast<size_t>(piece_end - q));
        out += piece_end - q;
        q = piece_end + 1;
    }
    return static_cast<size_t>(out - p);
}

// Up to `count` bytes of what `slot` has open, from where it is: a host read, or a copy from memory.
ssize_t read_slot(file_slot& slot, uint8_t* out, size_t count) {
    if (!slot.memory) return ::read(slot.fd, out, count);
    const size_t n = std::min(count, slot.memory->size() - std::min(slot.memory_at, slot.memory->size()));
    if (n == 0) return 0;  // an empty entry's bytes may have no address at all
    std::memcpy(out, slot.memory->data() + slot.memory_at, n);
    slot.memory_at += n;
    return static_cast<ssize_t>(n);
}

int slot_of(const stream* s);

// Reads the next bytes from the host. false when none come: the end-of-file indicator is set
// when the file ended, the error indicator when the read failed.
bool fill(stream* s) {
    s->next = s->limit = s->buffer.data();
    const int h = slot_of(s);
    if (h < 0) s->failed = s->drained = true;
    while (!s->drained) {
        const ssize_t n = read_slot(files[h], s->buffer.data(), s->buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            s->failed = true;
            s->drained = true;
            return false;
        }
        if (n == 0) {
            s->drained = true;
            break;
        }
        bool ended = false;
        const size_t kept = to_text(s->buffer.data(), static_cast<size_t>(n), ended);
        s->drained = ended;  // nothing after a 1Ah is ever read
        if (kept > 0) {
            s->limit = s->buffer.data() + kept;
            return true;
        }
    }
    if (!s->failed) s->at_end = true;
    return false;
}

int slot_of(const stream* s) {
    if (!s) return -1;
    for (int h = first_file_handle; h < handle_table_size; ++h) {
        if (files[h].text.get() == s) return h;
    }
    return -1;
}

bool is_raw_handle(uint16_t handle) {
    return handle >= first_file_handle && handle < handle_table_size && files[handle].in_use() && !files[handle].text;
}

// The buffer of the last stream closed, kept for the next open: a viewer opens file after file,
// and a fresh 32 KB buffer each time is a cost with nothing to show for it.
std::unique_ptr<stream> spare_stream;

std::unique_ptr<stream> new_stream(int fd) {
    std::unique_ptr<stream> s = spare_stream ? std::move(spare_stream) : std::make_unique<stream>();
    s->next = s->limit = nullptr;
    s->fd = fd;
    s->at_end = s->failed = s->drained = false;
    return s;
}

void close_slot(file_slot& slot) {
    if (slot.fd >= 0) ::close(slot.fd);
    slot.fd = -1;
    slot.memory.reset();
    slot.memory_at = 0;
    if (slot.text && !spare_stream) spare_stream = std::move(slot.text);
    slot.text.reset();
}

}  // namespace

bool open_regular(const char* dos_path, file_slot& slot) {
    location where;
    if (!resolve(dos_path, where) || !where.names_object() || !is_regular(where.attrib)) return false;
    if (where.archive) {
        opened_entry e = open_entry(*where.archive, where.node);
        slot.memory = std::move(e.memory);
        slot.memory_at = 0;
        slot.fd = e.fd;
        return slot.in_use();
    }
    // By its name in the directory that holds it, which is never a link. Non-blocking, so that an
    // entry swapped for a FIFO since the lookup can never hold us; fstat then turns away anything
    // but the file that was resolved.
    const int fd = ::openat(where.object.holder->fd, where.object.name.c_str(),
                            O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != where.object.st.st_dev ||
        st.st_ino != where.object.st.st_ino) {
        ::close(fd);
        return false;
    }
    slot.fd = fd;
    return true;
}

void close_all_files() {
    for (file_slot& slot : files) close_slot(slot);
}

}  // namespace dos

using namespace dos;

stream* fopen(const char* path, const char* mode) {
    if (!mode || (std::string_view(mode) != "r" && std::string_view(mode) != "rt")) return nullptr;
    const int h = free_slot();
    if (h < 0) return nullptr;
    if (!open_regular(path, files[h])) return nullptr;
    files[h].text = new_stream(files[h].fd);
    return files[h].text.get();
}

int refill_and_get(stream* s) { return fill(s) ? *s->next++ : -1; }

std::span<const uint8_t> take_ready(stream* s) {
    if (s->next == s->limit && !fill(s)) return {};
    const std::span<const uint8_t> ready(s->next, s->limit);
    s->next = s->limit;
    return ready;
}

char* fgets(char* buffer, int size, stream* s) {
    if (!buffer || !s || size <= 0) return nullptr;
    const size_t room = static_cast<size_t>(size) - 1;
    size_t n = 0;
    while (n < room) {
        if (s->next == s->limit && !fill(s)) break;
        const size_t avail = std::min(static_cast<size_t>(s->limit - s->next), room - n);
        const void* lf = std::memchr(s->next, '\n', avail);
        const size_t take = lf ? static_cast<size_t>(static_cast<const uint8_t*>(lf) - s->next) + 1 : avail;
        std::memcpy(buffer + n, s->next, take);
        n += take;
        s->next += take;
        if (lf) break;
    }
    if (n == 0 && room > 0) return nullptr;
    buffer[n] = '\0';
    return buffer;
}

int feof(stream* s) { return s && s->at_end ? 1 : 0; }
int ferror(stream* s) { return s && s->failed ? 1 : 0; }

int fclose(stream* s) {
    const int h = slot_of(s);
    if (h < 0) return -1;
    close_slot(files[h]);
    return 0;
}

bool dos_open(const char* path, uint16_t* handle) {
    const int h = free_slot();
    if (!handle || h < 0) return false;
    if (!open_regular(path, files[h])) return false;
    *handle = static_cast<uint16_t>(h);
    return true;
}

bool dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* got) {
    if (got) *got = 0;
    if (!is_raw_handle(handle) || (!buffer && count > 0)) return false;
    const size_t want = std::min<uint32_t>(count, max_read_per_call);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    while (total < want) {
        const ssize_t n = read_slot(files[handle], out + total, want - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    if (got) *got = static_cast<uint16_t>(total);
    return true;
}

void dos_close(uint16_t handle) {
    if (is_raw_handle(handle)) close_slot(files[handle]);
}

bool dos_seek(uint16_t handle, uint8_t how, int32_t offset, uint32_t* position) {
    if (!is_raw_handle(handle) || how > 2) return false;
    file_slot& slot = files[handle];
    int64_t base = 0;
    if (slot.memory) {
        base = how == 0   ? 0
               : how == 1 ? static_cast<int64_t>(slot.memory_at)
                          : static_cast<int64_t>(slot.memory->size());
    } else if (how != 0) {
        const off_t at = ::lseek(slot.fd, 0, how == 1 ? SEEK_CUR : SEEK_END);
        if (at < 0) return false;
        base = at;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > int64_t{UINT32_MAX}) return false;
    if (slot.memory)
        slot.memory_at = static_cast<size_t>(target);
    else if (::lseek(slot.fd, static_cast<off_t>(target), SEEK_SET) < 0)
        return false;
    if (position) *position = static_cast<uint32_t>(target);
    return true;
}

int open_handle_count() {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [](const file_slot& f) { return f.in_use(); }));
}

}  // namespace pc
