// Archive fixtures written with libarchive's writer: ZIP (optionally encrypted), tar.gz and 7z,
// entry names stored as the bytes given; links and devices; and LHA, written here.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// What an item is when it is neither a file nor a folder; `bytes` names the entry a link leads to.
enum class special_kind { none, symlink, hardlink, device, fifo };

struct archive_item {
    std::string name;  // as stored: "ART/A.ANS", "../X", "/ABS", CP437 or UTF-8 bytes
    std::string bytes;
    bool folder = false;
    long long zeros = 0;  // instead of `bytes`: this many zero bytes, written in pieces
    special_kind special = special_kind::none;
};

enum class archive_kind { zip, tar_gz, seven_zip };

struct archive_form {
    archive_kind kind = archive_kind::zip;
    // Names written in a UTF-8 locale (a ZIP then marks non-ASCII names as UTF-8), else as plain
    // bytes (a ZIP then leaves them unmarked, as old packers did with names in code page 437).
    bool utf8_names = true;
    bool encrypted = false;  // ZIP: every entry with the traditional cipher, passphrase "secret"
};

std::string archive_bytes(const std::vector<archive_item>& items, const archive_form& form = {});

// A ZIP whose names all carry the UTF-8 flag, over the bytes given even where they are no UTF-8
// (a writer that marks names it never checked): written with stand-ins of as many bytes that are
// UTF-8, then patched.
std::string zip_flagged_utf8(const std::vector<archive_item>& items);

// An LHA archive as DOS packers wrote it (level 0 headers, stored, names as the bytes given), which
// libarchive reads but cannot write; files only.
std::string lha_bytes(const std::vector<archive_item>& items);

}  // namespace testing_support
