#include "platform/text/visible_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleText, ControlsAndBrokenUtf8ShowAsQuestionMarks) {
    struct text_case {
        const char* what;
        std::string in;
        bool keep_newlines;
        std::string out;
    };
    const text_case cases[] = {
        {"plain name", "art/NEON.ANS", false, "art/NEON.ANS"},
        {"a title change", "a\x1b]0;owned\x07.ans", false, "a?]0;owned?.ans"},
        {"every C0 control and DEL", std::string("\x00\x01\x09\x0a\x0d\x1f\x7f", 7), false, "???????"},
        {"line feeds kept for error output", "one\ntwo\r\n", true, "one\ntwo?\n"},
        {"UTF-8 letters and symbols kept", "caf\xc3\xa9 \xe2\x96\x80 \xf0\x9f\x8e\xa8", false,
         "caf\xc3\xa9 \xe2\x96\x80 \xf0\x9f\x8e\xa8"},
        {"C1 CSI in UTF-8 form",
         "x\xc2\x9b"
         "31m",
         false, "x?31m"},
        {"C1 CSI as a lone byte",
         "x\x9b"
         "31m",
         false, "x?31m"},
        {"no-break space is no control", "\xc2\xa0", false, "\xc2\xa0"},
        {"overlong ESC", "\xc0\x9b", false, "??"},
        {"surrogate", "\xed\xa0\x80", false, "???"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false, "????"},
        {"cut sequence at the end", "ok\xe2\x96", false, "ok??"},
        {"CP437 box bytes: a lead byte with no follower", "\xc9\xcd\xbb", false, "?\xcd\xbb"},
    };
    for (const text_case& c : cases) EXPECT_EQ(pc::visible_text(c.in, c.keep_newlines), c.out) << c.what;
}

}  // namespace
