#include "marlview/display/art_look.h"

#include "marlview/ansi/ansi.h"
#include "platform/pc/console.h"
#include "platform/pc/program.h"
#include "platform/text/libc.h"

namespace marl::display {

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

std::string title_of(std::string_view name, const std::optional<ansi::sauce_record>& sauce) {
    std::string title = ansi::sauce_text(name);
    if (!sauce || (sauce->title.empty() && sauce->author.empty())) return title;
    title += ": " + (sauce->title.empty() ? std::string("untitled") : ansi::sauce_text(sauce->title));
    if (!sauce->author.empty()) title += " by " + ansi::sauce_text(sauce->author);
    return title;
}

showing_file::showing_file(const char* path) {
    const std::optional<ansi::sauce_record> sauce = ansi::read_sauce(path);
    pc::set_title(title_of(path, sauce));
    const pc::text_look look = look_for(sauce);
    pc::toggle_blink(look.blink_enabled ? 1 : 0);
    pc::set_char_width(look.char_width);
}

showing_file::~showing_file() {
    pc::toggle_blink(1);
    pc::set_char_width(8);
    pc::set_title("");
}

void follow_asked_ice() {
    if (ice == ice_setting::automatic && ansi::asked_ice >= 0) pc::toggle_blink(ansi::asked_ice == 1 ? 0 : 1);
}

paced_console::paced_console() { pc::set_console_baud(playback_baud); }
paced_console::~paced_console() { pc::set_console_baud(0); }

}  // namespace marl::display
