// marlview --gallery=DIR/ PLACE...: packs, folders and files as a static web site of thumbnails,
// each piece opening in the web page's live viewer.
#pragma once

#include <span>
#include <string>

#include "marlview/convert/render.h"
#include "platform/pc/options.h"

namespace marl::display {

inline constexpr pc::option_row gallery_option{
    .name = "gallery",
    .kind = pc::option_kind::text,
    .help =
        "write a web site of each PACK, FOLDER or FILE into the folder DIR/: an index, a page of thumbnails a "
        "pack or folder, the pictures, the files and packs as they are",
    .value_name = "DIR",
    .completes = pc::option_completion::files,
    .implies_headless = true};

inline constexpr pc::option_row gallery_viewer_option{
    .name = "gallery-viewer",
    .kind = pc::option_kind::text,
    .help =
        "with --gallery: the folder of the built web page (index.html, page.js, marlview.js, marlview.wasm), "
        "copied into DIR/viewer/ so that each piece opens in the live viewer (without it, no viewer links)",
    .value_name = "SITE",
    .completes = pc::option_completion::folders,
    .implies_headless = true};

// The live viewer's page, beneath the site's folder: the web page's files are copied there.
constexpr std::string_view gallery_viewer = "viewer/index.html";

// How a gallery is made: the unpacking budgets of its packs, as --render=DIR/'s, and the folder of
// the built web page to copy as its live viewer ("" for none: no viewer links).
struct gallery_settings {
    unpack_budgets budgets;
    std::string viewer;
};

// Writes the site of `places` into `folder` (made when missing): index.html listing them; for each
// pack or folder NAME.html, a page of its pieces, and beneath the folder NAME/ (a name of
// A-Z a-z 0-9 . _ - made from it) each piece of it (a text file or one of the binary formats),
// walked as --render=DIR/ walks it, as thumb/PATH.png (160 pixels wide, the top of a tall piece),
// png/PATH.png (the whole picture) and art/PATH (its bytes), and the pack itself as pack/NAME (a
// pack in a folder as pack/PATH, which its pieces link to); loose files share the page "files".
// The pack's FILE_ID.DIZ (or else its first NFO) heads its page. With settings.viewer, the web
// page's files are copied into viewer/ and each tile opens its piece there; without, a tile's
// thumbnail opens its picture and the index says how to add the viewer. A rerun leaves alone an
// output newer than its source (a whole pack whose page is newer than the pack, while the viewer
// is as it was) and a page, style or viewer file that would not change. Messages on the error output, a summary on the
// standard output; 0 when every piece was written, 1 when any failed.
int make_gallery(const std::string& folder, std::span<const std::string> places, const gallery_settings& settings = {});

}  // namespace marl::display
