// The window's title from the program's name and the file it shows.
#if MARL_HAVE_SDL2

#include <gtest/gtest.h>

#include <string>

#include "platform/host/window/window_title.h"

namespace {

using pc::host::window_title::max_detail_bytes;
using pc::host::window_title::text;

TEST(WindowTitle, ProgramAndFile) {
    struct title_case {
        std::string detail, want;
    };
    const title_case cases[] = {
        {"", "marlview"},
        {"COMET.ANS", "marlview - COMET.ANS"},
        {"caf\xc3\xa9 \xe2\x98\x85.fli", "marlview - caf\xc3\xa9 \xe2\x98\x85.fli"},  // host UTF-8 kept
        {"\x82T\x90.ANS", "marlview - \xc3\xa9T\xc3\x89.ANS"},                        // CP437 bytes: éTÉ
        // Control characters become their glyphs, in either reading: ESC is ←, BEL is •.
        {"a\x1b[2Jb", "marlview - a\xe2\x86\x90[2Jb"},
        {"\xc3\xa9\x07", "marlview - \xe2\x94\x9c\xe2\x8c\x90\xe2\x80\xa2"},
        // Damaged or sly UTF-8 is read as CP437: an overlong '/', a surrogate, a cut sequence.
        {"\xc0\xaf", "marlview - \xe2\x94\x94\xc2\xbb"},
        {"\xed\xa0\x80", "marlview - \xcf\x86\xc3\xa1\xc3\x87"},
        {"x\xe2\x98", "marlview - x\xce\x93\xc3\xbf"},
    };
    for (const title_case& c : cases) EXPECT_EQ(text("marlview", c.detail), c.want) << c.detail;
}

TEST(WindowTitle, LongNamesAreCutAtACharacterEnd) {
    const std::string ascii(max_detail_bytes + 50, 'A');
    EXPECT_EQ(text("tamblo", ascii), "tamblo - " + std::string(max_detail_bytes, 'A'));
    // 'A' then two-byte characters: the one that would straddle the limit is left out whole.
    std::string utf8 = "A";
    while (utf8.size() < max_detail_bytes + 10) utf8 += "\xc3\xa9";
    const std::string got = text("tamblo", utf8).substr(9);
    EXPECT_EQ(got.size(), max_detail_bytes - 1);
    EXPECT_EQ(got, utf8.substr(0, max_detail_bytes - 1));
}

}  // namespace

#endif  // MARL_HAVE_SDL2
