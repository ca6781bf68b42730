// Find first / find next over the current directory of the current drive.
#include <algorithm>
#include <cstring>

#include "platform/dos/archive.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"

namespace pc {
namespace dos {
namespace {

struct found {
    char name[13] = {};
    uint8_t attrib = 0;
    uint32_t size = 0;
};

// A search in progress: every match, taken when the search began. The record only names it by
// id, so a few slots are kept and a new search takes the oldest: searches a program abandons
// never pile up.
struct search {
    uint32_t id = 0;
    std::vector<found> matches;
};
constexpr size_t search_slots = 8;
std::array<search, search_slots> searches{};
uint32_t last_search_id = 0;

search& slot_of(uint32_t id) { return searches[id % search_slots]; }

// DOS returns normal, read-only and archive entries always; hidden, system and directory entries
// only when the search asks for their bit; the volume label never (there is none).
bool selected(uint8_t attrib, int attributes) {
    constexpr uint8_t on_request = fa::hidden | fa::system | fa::directory;
    return (attrib & on_request & ~attributes) == 0;
}

found make_found(std::string_view name, uint8_t attrib, uint32_t size) {
    found f;
    std::memcpy(f.name, name.data(), std::min(name.size(), sizeof f.name - 1));
    f.attrib = attrib;
    f.size = size;
    return f;
}

std::vector<found> matching_entries(const dos_names::fcb_name& pattern, int attributes) {
    drive_state& drive = drives[current_drive];
    keep_existing(current_drive, drive.cwd);  // a directory gone meanwhile gives way to its nearest parent
    const bool archive_folder = in_archive(drive.cwd);
    std::vector<dir_entry> listing =
        archive_folder ? list_folder(drive.cwd.back()) : list_directory(dir_of(current_drive, drive.cwd)->fd);
    std::sort(listing.begin(), listing.end(),
              [](const dir_entry& a, const dir_entry& b) { return a.dos_name < b.dos_name; });
    std::vector<found> out;
    // An unreadable directory still has its "." and "..", so the user can always leave it.
    if (drive.cwd.size() > root_depth(current_drive) && selected(fa::directory, attributes)) {
        for (std::string_view dots : {".", ".."}) {
            if (dos_names::matches(pattern, dos_names::name_form(dots)))
                out.push_back(make_found(dots, fa::directory, 0));
        }
    }
    for (dir_entry& e : listing) {
        // The name decides first, so only matching entries cost a stat.
        if (!dos_names::matches(pattern, dos_names::name_form(e.dos_name))) continue;
        if (!archive_folder) inspect(current_drive, drive.cwd, e);
        if (selected(e.attrib, attributes)) out.push_back(make_found(e.dos_name, e.attrib, e.size));
    }
    return out;
}

void give(const found& f, ffblk* block) {
    block->ff_attrib = f.attrib;
    block->ff_fsize = f.size;
    std::memcpy(block->ff_name, f.name, sizeof block->ff_name);
}

}  // namespace

void reset_searches() {
    searches = {};
    last_search_id = 0;
}

}  // namespace dos

using namespace dos;

int findfirst(const char* pattern, ffblk* block, int attributes) {
    if (!block) return -1;
    block->search_id = 0;
    block->next_index = 0;
    dos_names::fcb_name form;
    if (!pattern || !dos_names::pattern_form(pattern, form)) return -1;
    if (attributes == fa::label) return -1;  // a label-only search; no drive here has a label
    std::vector<found> matches = matching_entries(form, attributes);
    if (matches.empty()) return -1;
    give(matches.front(), block);
    if (matches.size() == 1) return 0;
    if (++last_search_id == 0) last_search_id = 1;  // 0 stays "no search"
    search& s = slot_of(last_search_id);
    s.id = last_search_id;
    s.matches = std::move(matches);
    block->search_id = s.id;
    block->next_index = 1;
    return 0;
}

int findnext(ffblk* block) {
    if (!block || block->search_id == 0) return -1;
    search& s = slot_of(block->search_id);
    if (s.id != block->search_id) return -1;
    if (block->next_index >= s.matches.size()) {
        s = {};  // finished: the slot is free again
        block->search_id = 0;
        return -1;
    }
    give(s.matches[block->next_index++], block);
    return 0;
}

}  // namespace pc
