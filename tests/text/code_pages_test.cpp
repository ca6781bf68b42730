// The DOS code pages' Unicode tables, as made from glibc's iconv at build time.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/text/code_pages.h"
#include "platform/text/cp437.h"

namespace {

TEST(code_pages, KnownCharactersSitAtTheirCodes) {
    struct row {
        int code_page;
        uint8_t code;
        char32_t shown;
    };
    for (const row& r : std::vector<row>{{737, 0x80, U'Α'},
                                         {737, 0xE0, U'ω'},
                                         {775, 0x80, U'Ć'},
                                         {850, 0x9B, U'ø'},
                                         {850, 0xD5, U'ı'},
                                         {852, 0xA5, U'ą'},
                                         {855, 0x80, U'ђ'},
                                         {857, 0x8D, U'ı'},
                                         {860, 0x84, U'ã'},
                                         {861, 0x8B, U'Ð'},
                                         {862, 0x80, U'א'},
                                         {863, 0x84, U'Â'},
                                         {865, 0x9B, U'ø'},
                                         {866, 0x80, U'А'},
                                         {866, 0xF0, U'Ё'},
                                         {869, 0xA4, U'Α'},
                                         {437, 0x9B, U'¢'},
                                         {437, 0x01, U'☺'},
                                         // Box drawing stays where code page 437 has it in the code pages that keep it.
                                         {866, 0xC4, U'─'},
                                         {852, 0xDB, U'█'}})
        EXPECT_EQ(pc::unicode_of_code(r.code_page, r.code), r.shown) << r.code_page << " " << int{r.code};
}

TEST(code_pages, LowHalfUnassignedCodesAndUnknownPagesAreCodePage437s) {
    for (int cp : pc::code_pages())
        for (int code = 0; code < 0x80; ++code)
            ASSERT_EQ(pc::unicode_of_code(cp, static_cast<uint8_t>(code)),
                      pc::unicode_of_cp437(static_cast<uint8_t>(code)))
                << cp << " " << code;
    // 857 leaves D5h unassigned, 869 80h: code page 437's characters show there.
    EXPECT_EQ(pc::unicode_of_code(857, 0xD5), pc::unicode_of_cp437(0xD5));
    EXPECT_EQ(pc::unicode_of_code(869, 0x80), pc::unicode_of_cp437(0x80));
    EXPECT_FALSE(pc::known_code_page(999));
    EXPECT_EQ(pc::unicode_of_code(999, 0x80), U'Ç');
}

TEST(code_pages, EachTableGivesDistinctCharactersAndFindsThemBack) {
    ASSERT_EQ(pc::code_pages().size(), 15u);
    for (int cp : pc::code_pages()) {
        std::set<char32_t> seen;
        for (int code = 0x80; code < 0x100; ++code) {
            const char32_t c = pc::unicode_of_code(cp, static_cast<uint8_t>(code));
            if (c == pc::unicode_of_cp437(static_cast<uint8_t>(code)) && cp != 437) continue;  // unassigned or shared
            EXPECT_TRUE(seen.insert(c).second) << cp << ": U+" << std::hex << static_cast<uint32_t>(c) << " twice";
            EXPECT_EQ(pc::code_of_unicode(cp, c), code) << cp;
        }
    }
    EXPECT_EQ(pc::code_of_unicode(866, U'é'), -1);
    std::string out;
    pc::append_utf8_of_code(out, 866, 0x80);
    pc::append_utf8_of_code(out, 437, 0x80);
    EXPECT_EQ(out, "АÇ");
}

}  // namespace
