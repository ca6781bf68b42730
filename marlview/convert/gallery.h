// marlview --gallery=DIR/ PLACE...: packs, folders and files as a static web site of thumbnails,
// each piece opening in the web page's live viewer.
#pragma once

#include <span>
#include <string>

#include "marlview/convert/render.h"
#include "platform/pc/options.h"

namespace marl::display {

inline constexpr pc::option_spec gallery_option{
    .name = "gallery",
    .kind = pc::option_kind::text,
    .help =
        "write a web site of each PACK, FOLDER or FILE into the folder DIR/: an index, a page of thumbnails a "
        "pack or folder, the pictures, the files and packs as they are (the web viewer goes in DIR/viewer/)",
    .value_name = "DIR",
    .completes = pc::option_completion::files,
    .implies_headless = true};

// The live viewer's page, beneath the site's folder: the web page's files are copied there.
constexpr std::string_view gallery_viewer = "viewer/index.html";

// Writes the site of `places` into `folder` (made when missing): index.html listing them; for each
// pack or folder NAME.html, a page of its pieces, and beneath the folder NAME/ (a name of
// A-Z a-z 0-9 . _ - made from it) each text file of it, walked as --render=DIR/ walks it, as
// thumb/PATH.png (160 pixels wide, the top of a tall piece), png/PATH.png (the whole picture) and
// art/PATH (its bytes), and the pack itself as pack/NAME; loose files share the page "files".
// The pack's FILE_ID.DIZ (or else its first NFO) heads its page. A rerun leaves alone an output
// newer than its source (a whole pack whose page is newer than the pack) and a page or style that
// would not change. Messages on the error output, a summary on the standard output; 0 when every
// piece was written, 1 when any failed.
int make_gallery(const std::string& folder, std::span<const std::string> places, const unpack_budgets& budgets = {});

}  // namespace marl::display
