// The file list: the listable entries of the current directory, each with its type, and the
// numbers that say which entries exist and which part of the list the window shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace marl::browser {

// The list's numbers are 16 bits, so it holds up to this many entries of a folder or pack (a pack
// lists at most 65,536); past this the rest is not listed, and the status bar says so (tell_if_cut).
constexpr int16_t max_entries = 32000;
constexpr int16_t type_directory = 1;
constexpr int16_t type_user = 3;
constexpr int16_t last_type = 17;

struct file_entry {
    int16_t type = 0;             // index into ansi_table
    std::array<char, 13> name{};  // DOS 8.3 name as the search returns it, NUL-terminated
};

// Entry number n (counted from 1) lives in element n - 1. Emptying the list only resets the
// numbers; stale elements stay but are never reached. Allocated once, as a static block whose
// untouched pages cost nothing.
inline std::array<file_entry, max_entries> file_buffer{};

// Labels indexed by file_entry::type; from 11 the scene's other formats and the pack's description.
constexpr std::array<const char*, 18> ansi_table = {
    "<AXe>",  "<DiR>",   "<ANSi>", "<User>", "<iCE>", "<CoMA>", "<iNFO>", "<TRiBE>", "<Text>",
    "<Poem>", "<ASCii>", "<BiN>",  "<XBiN>", "<ADF>", "<iDF>",  "<TND>",  "<PCB>",   "<DiZ>",
};

inline int16_t f_head = 0;    // 1 while the list holds entries, 0 when it is empty
inline int16_t f_tail = 0;    // number of the last entry, also the number of entries
inline int16_t f_top = 0;     // entry on the first row of the window
inline int16_t f_bot = 0;     // entry on the last filled row of the window
inline int16_t f_curse = 0;   // entry under the highlight; 0 when the list is empty
inline int16_t selected = 0;  // row of the highlight in the window, f_curse - f_top
inline int16_t q_count = 0;   // entries offered to queue() since the scan began, dropped ones too (held at its top)
// The same count whole, for the number the status bar gives when the list was cut.
inline int32_t entries_found = 0;

void nuke_q();
void queue(const char* name, int16_t type);
// Scans the current directory of the current drive into the (empty) list.
void load_current_dir();
// The folder the list was scanned from (its DOS path), so that Delete acts only where the list was
// made: a folder gone meanwhile falls back to its parent, where the same name is another file.
inline std::array<char, 80> listed_folder{};
// The type a file's name gives it when no mask is set, or -1 when it is not listed.
int16_t type_of_name(const char* name);
// The type of a file whose name gives none: that of the format its header or SAUCE data type
// names (a misnamed XBin, TundraDraw, iCE Draw or binary text piece), or -1. On a host folder
// only: in a pack, where reading a file unpacks it, -1.
int16_t type_of_content(const char* name);

// Whether the last scan found more entries than the list holds, and the words that say so ("first
// 32,000 of 40,123 shown").
bool list_cut();
std::string list_cut_text();

// Start values of the list (tests).
void reset_file_list();

}  // namespace marl::browser
