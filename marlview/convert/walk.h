// The one walk of packs and folders that --render=DIR/ and --gallery=DIR/ make: each argument a
// drive of its own, so nothing the walk reaches lies above it; the files of a pack read in the
// order of its headers within the unpacking budgets; packs inside packs and folders walked in
// their turn; and each file that is art handed on, with what is not counted or failed, named.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "marlview/ansi/sauce.h"
#include "marlview/convert/render.h"

namespace marl::display {

// Where an outcome comes in a report: the place of its entry in each listing from the argument
// down. The files of a pack are handed on in the order of its headers, which reads the pack once;
// a report sorted by their places comes in the order the walk lists them, as a folder's does.
using report_place = std::vector<uint32_t>;

// A file of a pack or folder that is art, in the current DOS folder as it is handed on.
struct walked_file {
    std::string name;            // its 8.3 name in the current folder
    std::string shown;           // where it lies, for messages: the argument as shown, then "/SUB/X.ANS"
    std::filesystem::path rel;   // where it lies beneath the argument ("SUB/X.ANS")
    std::filesystem::path pack;  // the pack on the host that holds it; "" for a file on the host
    bool text = true;            // false: a piece of the binary formats (no text, but art all the same)
    std::optional<ansi::sauce_record> sauce;
};

// One walk of a run's arguments: its budgets, what it hands on and what it counts.
struct art_walk {
    unpack_budgets budgets;
    uint64_t batch_left = budgets.per_batch;  // of budgets.per_batch, for every pack of the run
    std::filesystem::path outputs;            // the folder of outputs, canonical: never walked into
    report_place place;                       // of the entry the walk is at
    // Names beneath the argument: each entry's own (where safe; the 8.3 one else) when set, with
    // files kept apart by the extension their outputs take; the 8.3 names when not.
    bool own_names = false;
    std::string file_extension;

    size_t not_text = 0;     // files of packs and folders that are no text and no piece
    size_t over_budget = 0;  // files of packs past an unpacking budget
    size_t links = 0;        // files packs hold but do not show: links, devices
    size_t unnamed = 0;      // files of packs whose names cannot be read
    size_t up_to_date = 0;   // files `fresh` left unread

    std::function<void(walked_file&)> found;  // a file that is art, its folder current
    std::function<void(std::string)> failed;  // a message: what could not be read or walked
    // When given, asked before the file `name` of the current folder (`rel` beneath the argument,
    // in the pack on the host `pack`, "" for none) is read: true leaves it unread, up to date.
    std::function<bool(const std::string& name, const std::filesystem::path& rel, const std::filesystem::path& pack)>
        fresh;
    // A pack on the host about to be walked (the argument, rel "", or one in a folder argument):
    // walked unless this says false.
    std::function<bool(const std::filesystem::path& rel, const std::filesystem::path& host)> pack_met;
};

// Walks the host directory or pack `argument` (`shown` in messages), each file that is art handed
// to w.found with its folder current. Beneath it, hidden entries are left out and a file whose
// first bytes are no text is counted unless its format is one of the binary ones; a host directory
// is walked through links only while they stay within it (a link back to a folder being walked is
// not walked again), and a folder that goes away stops its walk, failed. false when `argument` is
// no directory or pack that can be opened (a file: nothing is said).
bool walk_argument(art_walk& w, const std::string& argument, const std::string& shown);

// What the walk makes of the file `name` of the current folder, `size` bytes as listed: art
// (handed back), or counted or failed and nullopt. A file named like a pack that the drives could
// not open fails.
std::optional<walked_file> look_at_file(art_walk& w, const std::string& name, uint32_t size, const std::string& shown,
                                        const std::filesystem::path& rel);

// The counts of what the walk left out, as ", N skipped: WHY" for each that is not 0.
std::string skipped_counts(const art_walk& w);

// The name an argument's folder of outputs takes: its last component as given ("packs/" gives
// "packs"), "root" for the host's root.
std::string own_folder_name(const std::string& argument);

}  // namespace marl::display
