#include "marlview/display/art_look.h"

#include <algorithm>

#include "marlview/ansi/ansi.h"
#include "marlview/display/font_choice.h"
#include "platform/dos/dos.h"
#include "platform/pc/console.h"
#include "platform/pc/program.h"
#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"
#include "platform/text/libc.h"
#include "platform/text/visible_text.h"

namespace marl::display {

// A negative asked_ice means the file made no request. Under automatic, a request of 0 keeps
// blinking on even if SAUCE has the iCE flag.
pc::text_look look_for(const std::optional<ansi::sauce_record>& sauce, int8_t asked_ice) {
    pc::text_look look;
    const bool file_ice = asked_ice >= 0 ? asked_ice == 1 : sauce && sauce->ice();
    look.blink_enabled = !(ice == ice_setting::on || (ice == ice_setting::automatic && file_ice));
    const bool sauce_nine = sauce && sauce->letter_spacing() == 9;
    const bool nine =
        letter_spacing == spacing_setting::nine || (letter_spacing == spacing_setting::automatic && sauce_nine);
    look.char_width = nine ? 9 : 8;
    return look;
}

namespace {

// CCYYMMDD as 1996-08-01; anything else as it stands.
std::string shown_date(const std::string& date) {
    const bool digits =
        date.size() == 8 && std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits) return ansi::sauce_text(date);
    return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
}

}  // namespace

std::string title_of(std::string_view name, const std::optional<ansi::sauce_record>& sauce,
                     std::string_view long_name) {
    std::string title = ansi::sauce_text(name);
    if (!long_name.empty()) title += " [" + std::string(long_name) + "]";
    if (!sauce || (sauce->title.empty() && sauce->author.empty() && sauce->group.empty())) return title;
    title += ": " + (sauce->title.empty() ? std::string("untitled") : ansi::sauce_text(sauce->title));
    if (!sauce->author.empty()) title += " by " + ansi::sauce_text(sauce->author);
    std::string more = ansi::sauce_text(sauce->group);
    if (!sauce->date.empty()) more += (more.empty() ? "" : ", ") + shown_date(sauce->date);
    if (!more.empty()) title += " (" + more + ")";
    return title;
}

std::string long_name_of(const char* path) {
    const std::string host = pc::host_path_of(path).filename().string();
    std::string_view dos = path;
    if (const size_t cut = dos.find_last_of("\\:"); cut != std::string_view::npos) dos.remove_prefix(cut + 1);
    const bool same =
        host.size() == dos.size() && std::equal(host.begin(), host.end(), dos.begin(), [](char a, char b) {
            return pc::toupper(static_cast<unsigned char>(a)) == pc::toupper(static_cast<unsigned char>(b));
        });
    return host.empty() || same ? std::string() : pc::visible_text(host);
}

namespace {

// A code page's glyphs (or the Amiga's, code page 819) into the character generator (int 10h AX=1110h) and the code
// page to DOS (int 21h AX=6602h), as a DOS program showing text of that code page loads them; false when the font is
// the VGA's own or cannot be had (the VGA font then shows it).
bool load_code_page_font(const font_pick& pick) {
    const int code_page = pick.font->code_page;
    if (code_page == 437 || pick.font->height != pc::char_height) return false;
    const pc::art_font* font =
        pick.font->amiga ? pc::load_amiga_font() : pc::load_art_font(code_page, pick.font->height);
    if (!font || !pc::hand_rom_font()) return false;
    pc::load_user_font({font->glyphs, font->height, 256, 0, 0}, true);
    pc::set_code_page(code_page);
    return true;
}

// The 8x8 font of 50-line text (--font=80x50, SAUCE's "IBM VGA50"): int 10h AX=1112h, as a DOS
// program switching to 50 rows calls it; the screen then shows 50 rows. False when it is not asked
// or cannot be had.
bool load_fifty_rows(const font_pick& pick) {
    if (pick.font->height != 8 || pick.font->code_page != 437 || !pc::hand_rom_font_8x8()) return false;
    pc::load_rom_font(8, 0);
    return true;
}

}  // namespace

showing_file::showing_file(const char* path) {
    const std::optional<ansi::sauce_record> sauce = ansi::read_sauce(path);
    pc::set_title(title_of(path, sauce, long_name_of(path)));
    const pc::text_look look = look_for(sauce);
    pc::toggle_blink(look.blink_enabled ? 1 : 0);
    pc::set_char_width(look.char_width);
    const font_pick pick = font_for(sauce);
    own_font_ = load_code_page_font(pick) || load_fifty_rows(pick);
}

showing_file::~showing_file() {
    // The 8x16 font back (AX=1114h): 25 rows again for the browser.
    if (own_font_ || pc::screen_rows() != pc::text_rows) {
        pc::load_rom_font(pc::char_height, 0);
        pc::set_code_page(437);
    }
    pc::toggle_blink(1);
    pc::set_char_width(8);
    pc::set_title("");
}

// Blinking is the inverse of iCE, hence 1 becomes 0. Without a request, the constructor's choice
// stands.
void follow_asked_ice() {
    if (ice == ice_setting::automatic && ansi::asked_ice >= 0) pc::toggle_blink(ansi::asked_ice == 1 ? 0 : 1);
}

paced_console::paced_console() { pc::set_console_baud(playback_baud); }
paced_console::~paced_console() { pc::set_console_baud(0); }

}  // namespace marl::display
