/*
 * Builds archives in memory and returns them as byte strings. ZIP, tar.gz and 7z go through
 * libarchive: a format is set, the writer is opened on a callback that appends to a string, the
 * items are written in order, and closing adds what the format keeps at its end. LHA is put
 * together by hand, and flagged ZIP names come from a normal archive whose names are then
 * overwritten in place. Failures reported by libarchive become exceptions.
 */
#include "support/archive_writer.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace testing_support {
namespace {

struct writer_closer {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Returning the full n tells libarchive that the whole block was taken, so it does not offer a
// rest again.
la_ssize_t append(archive*, void* out, const void* data, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(data), n);
    return static_cast<la_ssize_t>(n);
}

void check(int result, archive* a, const char* what) {
    // Result codes fall as they get worse: a warning passes, while ARCHIVE_FAILED and
    // ARCHIVE_FATAL lie below it and throw.
    if (result < ARCHIVE_WARN) throw std::runtime_error(std::string(what) + ": " + archive_error_string(a));
}

void set_format(archive* a, archive_kind kind) {
    switch (kind) {
    case archive_kind::zip: check(archive_write_set_format_zip(a), a, "zip"); break;
    case archive_kind::tar_gz:
        check(archive_write_set_format_pax_restricted(a), a, "tar");
        check(archive_write_add_filter_gzip(a), a, "gzip");
        break;
    case archive_kind::seven_zip: check(archive_write_set_format_7zip(a), a, "7z"); break;
    }
}

void write_item(archive* a, const archive_item& item) {
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), archive_entry_free);
    archive_entry_copy_pathname(e.get(), item.name.c_str());
    archive_entry_set_filetype(e.get(), item.folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e.get(), item.folder ? 0755 : 0644);
    // Special entries carry no data, so they get size 0 and return after the header. A hard link
    // keeps the regular file type set above; only its link target tells it apart.
    if (item.special != special_kind::none) {
        switch (item.special) {
        case special_kind::symlink:
            archive_entry_set_filetype(e.get(), AE_IFLNK);
            archive_entry_copy_symlink(e.get(), item.bytes.c_str());
            break;
        case special_kind::hardlink: archive_entry_copy_hardlink(e.get(), item.bytes.c_str()); break;
        case special_kind::device:
            archive_entry_set_filetype(e.get(), AE_IFCHR);
            archive_entry_set_rdev(e.get(), 0x0103);
            break;
        case special_kind::fifo: archive_entry_set_filetype(e.get(), AE_IFIFO); break;
        case special_kind::none: break;
        }
        archive_entry_set_size(e.get(), 0);
        check(archive_write_header(a, e.get()), a, "header");
        return;
    }
    // A folder has no data whatever else is set, and `zeros` wins over `bytes`.
    const long long size = item.folder ? 0 : item.zeros > 0 ? item.zeros : static_cast<long long>(item.bytes.size());
    archive_entry_set_size(e.get(), size);
    archive_entry_set_mtime(e.get(), 946684800, 0);
    check(archive_write_header(a, e.get()), a, "header");
    if (item.zeros > 0) {
        // Pieces of 1 MiB keep memory use small for huge entries: 2,500,000 zeros go out as
        // 1,048,576 twice and then 402,848.
        const std::string piece(1 << 20, '\0');
        for (long long left = item.zeros; left > 0;) {
            const size_t n = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(piece.size())));
            check(static_cast<int>(archive_write_data(a, piece.data(), n) < 0 ? ARCHIVE_FATAL : ARCHIVE_OK), a, "data");
            left -= static_cast<long long>(n);
        }
    } else if (!item.bytes.empty()) {
        if (archive_write_data(a, item.bytes.data(), item.bytes.size()) < 0) check(ARCHIVE_FATAL, a, "data");
    }
}

// CRC-16 as LHA keeps it (polynomial A001h, reflected, from 0).
uint16_t lha_crc(const std::string& bytes) {
    uint16_t crc = 0;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        // Each step shifts out the low bit and folds in the polynomial if that bit was set; the
        // single byte 01h ends as C0C1h.
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

void put_le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string lha_bytes(const std::vector<archive_item>& items) {
    std::string out;
    for (const archive_item& item : items) {
        // From the method on: method, sizes, DOS time and date, attribute, level 0, the name, the CRC.
        std::string header = "-lh0-";
        put_le(header, static_cast<uint32_t>(item.bytes.size()), 4);
        put_le(header, static_cast<uint32_t>(item.bytes.size()), 4);
        put_le(header, 0x28210000, 4);  // 1 January 2000, midnight
        header += '\x20';
        header += '\0';
        header += static_cast<char>(item.name.size());
        header += item.name;
        put_le(header, lha_crc(item.bytes), 2);
        uint8_t sum = 0;
        for (const char c : header) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        // The size leaves out itself and the sum byte: 22 fixed bytes plus the name, so 27 for
        // "A.ANS". It must fit one byte, which limits names to 233 bytes.
        out += static_cast<char>(header.size());
        out += static_cast<char>(sum);
        out += header + item.bytes;
    }
    return out + '\0';  // a header of size 0 ends the archive
}

std::string zip_flagged_utf8(const std::vector<archive_item>& items) {
    std::vector<archive_item> stand_ins = items;
    for (size_t i = 0; i < items.size(); ++i) {
        // A tag keeps each stand-in apart; a 3-byte character first for an odd length.
        std::string name = "\xc3\xa8" + std::to_string(i) + "-";
        // The tag takes 4 bytes for items 0 to 9, and the filler adds 2 at a time, so an odd
        // difference needs the 3-byte character. A 7-byte name works as 4 + 3, but a 5-byte one
        // overshoots to 7 and throws below.
        if ((items[i].name.size() - name.size()) % 2) name += "\xe2\x82\xac";
        while (name.size() < items[i].name.size()) name += "\xc3\xa9";
        if (name.size() != items[i].name.size()) throw std::runtime_error("name too short: " + items[i].name);
        stand_ins[i].name = name;
    }
    std::string bytes = archive_bytes(stand_ins);
    // Names of equal length leave the offsets and length fields valid, and ZIP checksums cover
    // only file data. The search goes on after a hit because a ZIP stores a name in both the local
    // header and the central directory.
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string& from = stand_ins[i].name;
        for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
            bytes.replace(at, from.size(), items[i].name);
    }
    return bytes;
}

std::string archive_bytes(const std::vector<archive_item>& items, const archive_form& form) {
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    static const locale_t plain = ::newlocale(LC_CTYPE_MASK, "C", locale_t{});
    // libarchive converts names by the thread's locale, so it is switched before the writer exists
    // and put back once the writer is gone.
    const locale_t before = ::uselocale(form.utf8_names ? utf8 : plain);
    std::string out;
    {
        std::unique_ptr<archive, writer_closer> a(archive_write_new());
        set_format(a.get(), form.kind);
        if (form.encrypted) {
            check(archive_write_set_format_option(a.get(), "zip", "encryption", "zipcrypt"), a.get(), "encryption");
            check(archive_write_set_passphrase(a.get(), "secret"), a.get(), "passphrase");
        }
        // Without this, which must come before opening, the output would be padded to a full
        // block.
        check(archive_write_set_bytes_in_last_block(a.get(), 1), a.get(), "block");
        check(archive_write_open(a.get(), &out, nullptr, append, nullptr), a.get(), "open");
        for (const archive_item& item : items) write_item(a.get(), item);
        // Closed explicitly so that an error here throws; the deleter ignores the result of
        // freeing.
        check(archive_write_close(a.get()), a.get(), "close");
    }
    ::uselocale(before);
    return out;
}

}  // namespace testing_support
