// libFuzzer target: arbitrary bytes as the end of a file carrying a SAUCE record and COMNT block.
// A record is either refused or taken whole, its fields within their sizes, and whatever its bytes
// hold comes out of sauce_text and the title with no control byte left in it.
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_machine.h"
#include "marlview/ansi/sauce.h"
#include "marlview/display/art_look.h"

namespace {

bool printable(const std::string& s) {
    for (char c : s) {
        const auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto s = marl::ansi::parse_sauce(std::span<const uint8_t>(data, size));
    if (!s) return 0;
    fuzz::check(size >= marl::ansi::sauce_record_bytes);
    fuzz::check(s->title.size() <= 35 && s->author.size() <= 20 && s->group.size() <= 20 && s->date.size() <= 8);
    fuzz::check(s->font.size() <= 22 && s->comments.size() <= marl::ansi::sauce_max_comments);
    fuzz::check(s->comments.empty() || !s->comments_damaged);
    for (const std::string& c : s->comments) fuzz::check(c.size() <= marl::ansi::sauce_comment_bytes);
    const auto spacing = s->letter_spacing();
    fuzz::check(!spacing || *spacing == 8 || *spacing == 9);
    fuzz::check(printable(marl::display::title_of("ART.ANS", s)));
    for (const std::string& c : s->comments) fuzz::check(printable(marl::ansi::sauce_text(c)));
    return 0;
}
