// --font against ansilove's -f, cell by cell, on a piece of every printable code (20h-FFh). Both
// draw the same character at each code; where the glyphs differ it is the design of the fonts:
// ours are Debian's console fonts, and for each font the codes whose glyphs differ are listed
// here (and in docs/display-path.md). Any other differing cell fails: a code drawn as the wrong
// character, a row of the wrong height, a font not loaded.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/picture/art_fonts.h"
#include "platform/picture/picture.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
using testing_support::run_program;

constexpr const char* ansilove = "/usr/bin/ansilove";

// One run of the suite. The string in ours is both the --font value and the test's name, so it has
// to be unique among the cases and hold only letters, digits and underscores, as googletest
// requires. The height is that of one character cell in pixels, and it sets where each row of
// cells is looked for in both pictures.
struct font_case {
    const char* ours;    // --font=
    const char* theirs;  // -f
    int height;
    const char* differing;  // hex codes, spaces between
};

// Splits at white space, so a list continued in a second string literal needs the space at the end
// of the first: "E3" joined to "E4" would be read as the single number E3E4h, and neither code
// would be allowed. An empty list gives an empty set, so every cell must agree. A word that does
// not begin as a hex number makes std::stoi throw.
std::set<int> codes_of(const char* list) {
    std::set<int> codes;
    std::istringstream in(list);
    std::string hex;
    while (in >> hex) codes.insert(std::stoi(hex, nullptr, 16));
    return codes;
}

class ansilove_fonts : public ::testing::TestWithParam<font_case> {};

TEST_P(ansilove_fonts, CellsAgreeButForTheListedGlyphs) {
    if (!fs::exists(ansilove)) return testing_support::missing("ansilove is not installed");
    if (!fs::exists(fs::path(pc::console_fonts_folder) / "Uni2-VGA16.psf.gz"))
        return testing_support::missing("console-setup-linux's fonts");
    const font_case& c = GetParam();
    testing_support::temp_dir dir;
    std::string piece;
    // The 224 codes carry no line ends and wrap at 80 columns into rows of 80, 80 and 64 cells.
    // Starting at 20h keeps out control codes such as ESC and line feed, which would move the
    // cells. The counter is an int because an unsigned char could never reach 100h and the loop
    // would not end.
    for (int code = 0x20; code < 0x100; ++code) piece += static_cast<char>(code);
    testing_support::write_file(dir / "CODES.ANS", piece);
    const auto a = run_program({MARLVIEW_EXE, std::string("--font=") + c.ours,
                                "--render=" + (dir / "ours.png").string(), (dir / "CODES.ANS").string()});
    const auto b = run_program(
        {ansilove, "-q", "-f", c.theirs, "-o", (dir / "theirs.png").string(), (dir / "CODES.ANS").string()});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    const auto p = pc::read_png(dir / "ours.png"), q = pc::read_png(dir / "theirs.png");
    ASSERT_TRUE(p && q);
    // One byte offset is used for both pictures below, which only works when their rows are
    // equally long. The heights need only cover the three rows of cells; anything below those is
    // not compared.
    ASSERT_EQ(p->width, q->width);
    ASSERT_GE(q->height, 3 * c.height);
    ASSERT_GE(p->height, 3 * c.height);
    const std::set<int> allowed = codes_of(c.differing);
    std::string unexpected, agreeing;
    for (int code = 0x20; code < 0x100; ++code) {
        // Code 91h is 145, and 145 - 32 = 113, which gives row 1, column 33.
        const int row = (code - 0x20) / 80, col = (code - 0x20) % 80;
        bool same = true;
        for (int y = 0; y < c.height && same; ++y)
            for (int x = 0; x < 8 && same; ++x) {
                // Three bytes a pixel, rows from the top. For code 91h at height 8 in a picture
                // 640 wide, the first pixel is at x 264, y 8: (8 * 640 + 264) * 3 = 16152.
                const size_t at = (static_cast<size_t>(row * c.height + y) * static_cast<size_t>(p->width) +
                                   static_cast<size_t>(col * 8 + x)) *
                                  3;
                // All three channels are compared, so a cell with the right glyph in another
                // colour differs too.
                same = std::equal(p->rgb.begin() + static_cast<ptrdiff_t>(at),
                                  p->rgb.begin() + static_cast<ptrdiff_t>(at + 3),
                                  q->rgb.begin() + static_cast<ptrdiff_t>(at));
            }
        // Two hex digits, the space and the closing zero fill the four bytes exactly, as no code
        // is above FFh.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X ", code);
        if (!same && !allowed.count(code)) unexpected += hex;
        if (same && allowed.count(code)) agreeing += hex;
    }
    // Checked after the loop so that one failure names every unlisted code.
    EXPECT_EQ(unexpected, "") << "cells that differ from ansilove's and are not listed";
    // A listed code that agrees now is only noted: the list is the most that may differ.
    if (!agreeing.empty()) std::printf("%s: listed but agreeing: %s\n", c.ours, agreeing.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    fonts, ansilove_fonts,
    ::testing::Values(
        font_case{"80x50", "80x50", 8, "91"}, font_case{"cp850", "cp850", 16, ""}, font_case{"cp865", "cp865", 16, ""},
        font_case{"cp866", "cp866", 16, ""}, font_case{"cp857", "cp857", 16, "D5 E7 F2"},
        font_case{"cp860", "cp860", 16, "8F 9B"}, font_case{"cp862", "cp862", 16, "5F 62 86 9B 9D"},
        font_case{"cp863", "cp863", 16, "84 86 8E 9B AD"},
        font_case{"cp737", "cp737", 16,
                  "82 83 87 8A 8D 91 94 96 97 98 99 9A 9B 9C 9D 9F A0 A2 A3 A4 A5 A7 A9 AA AB AC AD AE AF E0 E1 E2 E3 "
                  "E4 E5 E6 E7 E8 E9 EA EB EC ED EE EF F0 F4 F5"},
        font_case{"cp775", "cp775", 16,
                  "83 85 87 88 89 8A 8B 8C 8D 93 95 97 9B 9F A0 A1 A3 A5 A6 AA AD B5 B6 B7 B8 BD BE C6 C7 CF D0 D1 D2 "
                  "D3 D4 D5 D6 D7 D8 E2 E7 E8 E9 EA EB EC ED EE EF F2 F7"},
        font_case{"cp852", "cp852", 16,
                  "22 37 52 60 76 7C 7E 80 85 86 87 88 8A 8B 8D 8E 90 91 92 95 96 97 9B 9C 9D 9E 9F A4 A5 A6 A7 A8 A9 "
                  "AA AB AC AD AF B5 B6 B7 B8 BD C6 C7 CF D0 D2 D3 D4 D5 D8 DD DE E0 E4 E5 E6 E7 E8 EA EB EE F0 F1 F2 "
                  "F3 F4 F6 F7 F9 FA FB FC FD FE"},
        font_case{"cp855", "cp855", 16,
                  "30 80 81 82 84 85 87 8C 8D 90 91 92 93 94 95 97 98 99 9A 9B 9C 9D 9E 9F A1 A2 A3 A4 A5 A6 A7 A8 AA "
                  "AB AC B0 B1 B2 B4 B7 B8 B9 BB BC BD BE BF C0 C1 C2 C3 C4 C5 C7 C8 C9 CA CB CC CD CE CF D0 D1 D2 D9 "
                  "DA DC DE DF E0 E2 E4 E7 E9 EA EF F0 F1 F4 F5 F6 F8 F9 FA FB FE"},
        font_case{"cp861", "cp861", 16,
                  "24 27 2B 2F 30 3D 3F 4A 4B 4F 57 58 5C 62 66 67 6D 70 71 76 77 78 79 7B 7D 7E 80 81 84 87 89 8C 8E "
                  "8F 91 94 95 98 99 9A 9B 9D 9F A0 A2 A3 A4 A6 A7 A9 AA AB AC AE AF E1 E7 E8 EA EF F5 F6 FA FC FD FE"},
        font_case{"cp869", "cp869", 16,
                  "80 81 82 83 84 85 86 87 88 89 8A 8B 8C 8D 8F 90 91 92 93 94 95 96 97 98 99 9A 9B 9D 9E 9F A0 A1 A2 "
                  "A3 A6 A7 A8 A9 AC AD B5 B6 BD C6 C7 CF D0 D1 D2 D3 D4 D5 D6 D7 D8 DD DE E0 E1 E2 E3 E4 E5 E6 E7 E8 "
                  "EA EB EC ED EE EF F0 F2 F3 F4 F6 F7 F9 FA FB FC FD"}),
    [](const auto& instance) { return std::string(instance.param.ours); });

}  // namespace
