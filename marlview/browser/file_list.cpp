#include "marlview/browser/file_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "marlview/ansi/piece.h"
#include "marlview/browser/status.h"
#include "platform/dos/dos.h"

namespace marl::browser {

namespace {

struct known_type {
    std::string_view text;
    int16_t type;
};

// Tested in this order; the first text the name contains decides. Case-sensitive, since the
// directory search gives 8.3 names in upper case.
constexpr std::array<known_type, 9> known_types = {{
    {".ANS", 2},
    {".ICE", 4},
    {".CMA", 5},
    {".NFO", 6},
    {".TRI", 7},
    {".TXT", 8},
    {".LIT", 9},
    {".ASC", 10},
    {".AXE", 0},
}};

// Search attributes: read-only, hidden and archive files, with or without sub-directories.
constexpr int files_and_dirs = pc::fa::read_only | pc::fa::hidden | pc::fa::directory | pc::fa::archive;
// Leaving out the directory attribute keeps sub-directories from being listed a second time as
// type_user.
constexpr int files_only = pc::fa::read_only | pc::fa::hidden | pc::fa::archive;

bool is_directory(const pc::ffblk& f) { return (f.ff_attrib & pc::fa::directory) != 0; }

// Runs one directory search, handing every entry found to `take`.
template <typename F>
void search(const char* pattern, int attributes, F take) {
    pc::ffblk f;
    for (int done = pc::findfirst(pattern, &f, attributes); done == 0; done = pc::findnext(&f)) {
        f.ff_name[sizeof f.ff_name - 1] = '\0';
        take(f);
    }
}

void scan_known_types() {
    search("*.*", files_and_dirs, [](const pc::ffblk& f) {
        if (is_directory(f)) {
            queue(f.ff_name, type_directory);
            return;
        }
        int16_t type = type_of_name(f.ff_name);
        if (type < 0) type = type_of_content(f.ff_name);
        if (type >= 0) queue(f.ff_name, type);
    });
}

// Directories are listed whatever the mask, and ahead of the files that match it.
void scan_with_mask() {
    search("*.*", files_and_dirs, [](const pc::ffblk& f) {
        if (is_directory(f)) queue(f.ff_name, type_directory);
    });
    search(user_defined.data(), files_only, [](const pc::ffblk& f) { queue(f.ff_name, type_user); });
}

}  // namespace

namespace {

// The list's type of each of the other formats, in the order of ansi::art_format.
constexpr std::array<int16_t, 7> format_types = {-1, 11, 12, 13, 14, 15, 16};
constexpr int16_t type_diz = 17;

int16_t type_of_format(ansi::art_format format) { return format_types[static_cast<size_t>(format)]; }

}  // namespace

int16_t type_of_name(const char* name) {
    std::string_view n(name);
    for (const known_type& k : known_types)
        if (n.find(k.text) != std::string_view::npos) return k.type;
    if (const int16_t type = type_of_format(ansi::format_of_name(n)); type >= 0) return type;
    const size_t dot = n.rfind('.');
    if (dot != std::string_view::npos && n.substr(dot) == ".DIZ") return type_diz;
    return -1;
}

int16_t type_of_content(const char* name) {
    // Opening a file of a pack unpacks it whole: a pack of pictures would be unpacked entirely
    // just to be listed. There only names tell.
    if (pc::pack_place_of(name)) return -1;
    const ansi::art_format format = ansi::format_of_file(name);
    return format == ansi::art_format::ansi ? int16_t{-1} : type_of_format(format);
}

void nuke_q() { f_head = f_tail = f_top = f_bot = f_curse = 0; }

void queue(const char* name, int16_t type) {
    // Past 32,767 the count stays there, never wrapping to a small one that would move f_bot.
    if (q_count < std::numeric_limits<int16_t>::max()) ++q_count;
    ++entries_found;
    int16_t slot = 0;
    if (f_head == 0) {
        f_head = f_tail = f_top = f_bot = f_curse = 1;
    } else {
        if (f_tail >= max_entries) return;
        slot = f_tail++;
        if (q_count <= 8) f_bot = f_tail;
    }
    file_entry& e = file_buffer[static_cast<size_t>(slot)];
    e.type = type;
    e.name.fill('\0');
    std::copy(name, std::find(name, name + e.name.size() - 1, '\0'), e.name.begin());
}

void load_current_dir() {
    q_count = 0;
    entries_found = 0;
    selected = 0;
    if (!pc::getcwd(listed_folder.data(), static_cast<int>(listed_folder.size()))) listed_folder[0] = '\0';
    if (std::strcmp(user_defined.data(), no_mask) == 0) {
        scan_known_types();
    } else {
        scan_with_mask();
    }
}

bool list_cut() { return entries_found > f_tail; }

namespace {

// 40123 as "40,123".
std::string with_thousands(int32_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string list_cut_text() {
    return "first " + with_thousands(f_tail) + " of " + with_thousands(entries_found) + " shown";
}

void reset_file_list() {
    file_buffer = {};
    listed_folder = {};
    nuke_q();
    selected = 0;
    q_count = 0;
    entries_found = 0;
}

}  // namespace marl::browser
