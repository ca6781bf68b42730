// DOS 8.3 names: which host names keep their own, the short names the others get, and the
// wildcard patterns of a directory search. Pure functions over bytes; no file system here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc::dos_names {

// A character DOS accepts in a file name: A-Z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~
// (lower-case letters count too; they are shown upper-cased).
bool is_name_char(uint8_t c);

// The upper-cased host name when it already fits 8.3 (1-8 name characters, optionally a dot and
// 1-3 extension characters, all of them DOS characters), or "" when it does not.
std::string fitting_name(std::string_view host_name);

// The 8.3 names of one directory's entries. `sorted_host_names` holds every entry's host name
// (not "." or ".."), sorted by bytes; the result gives each its name in the same order. A name
// that fits and is unique once upper-cased is kept; every other entry gets NAME~N.EXT, numbered in
// this order and never equal to another name of the directory. "" for the rare entry that no
// number can name.
std::vector<std::string> short_names(const std::vector<std::string>& sorted_host_names);

// The names one directory was shown with, by host name, entries that have gone included.
using name_memory = std::unordered_map<std::string, std::string>;
// The same, for a directory shown before: entries named then keep their names, and a generated
// name never passes to another entry, so that a name once shown (and deleted by) always means the
// same file however the directory changes meanwhile. Names only the new entries need are given
// as above. `memory` is brought up to date.
std::vector<std::string> short_names(const std::vector<std::string>& sorted_host_names, name_memory& memory);

// A name or pattern in the 11-character directory form: name padded to 8, extension to 3.
using fcb_name = std::array<char, 11>;

// The directory form of a DOS name as a search returns it ("A.ANS", "README", "." or "..").
fcb_name name_form(std::string_view dos_name);
// The directory form of a search pattern, '*' spread into '?', letters upper-cased, overlong parts
// cut as DOS cuts them. false when the pattern is empty, has a drive or directory part, more than
// one dot, or a character no DOS name can hold.
bool pattern_form(std::string_view pattern, fcb_name& out);
// '?' matches any character, a padding blank included.
bool matches(const fcb_name& pattern, const fcb_name& name);

}  // namespace pc::dos_names
