// Archive fixtures written with libarchive's writer: ZIP (optionally encrypted), tar.gz and 7z,
// entry names stored as the bytes given.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct archive_item {
    std::string name;  // as stored: "ART/A.ANS", "../X", "/ABS", CP437 or UTF-8 bytes
    std::string bytes;
    bool folder = false;
    long long zeros = 0;  // instead of `bytes`: this many zero bytes, written in pieces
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

}  // namespace testing_support
