// The hosts end to end: the small demo program run headless with key scripts.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/picture/picture.h"
#include "support/headless.h"
#include "support/process.h"

namespace {

using testing_support::bytes_of;
using testing_support::headless;
using testing_support::headless_result;
using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

// pc_demo typing `keys`, its snapshot (whose extension picks the form) read back.
headless_result demo(const std::string& keys, const std::string& snapshot) {
    // Without a key that ends the demo, the script runs out and the status is 124; a key that ends
    // it first gives the demo's own status.
    return headless(PC_DEMO_EXE).keys(keys).snapshot(snapshot).run();
}

TEST(PcDemo, KeysShowTheirKeyWordsAndEscapeEnds) {
    const headless_result r = demo("a <Up> <Esc>", "s.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    // Rows and columns count from 1, so row 25 is the bottom line of the text screen.
    EXPECT_EQ(r.screen().row(1).substr(0, 7), "Goodbye");
}

TEST(PcDemo, RunEndsWith124WhenTheScriptIsUsedUp) {
    const headless_result r = demo("<F1>", "s.txt");
    EXPECT_EQ(r.status, 124);
    // F1 has no character, so its BIOS key word is scan code 3B in the high byte and 00 in the low
    // one.
    EXPECT_EQ(r.screen().row(25).substr(0, 8), "KEY 3B00");
    EXPECT_NE(r.screen().row(1).find("pc_demo: colour test"), std::string::npos);
    EXPECT_NE(r.screen().row(19).find("ANSI driver plain"), std::string::npos);
}

// 3 is none of the statuses 0, 2 and 124 that the other tests expect, so it can't be mistaken for
// one of them.
TEST(PcDemo, ExitStatusOfTheProgramIsTheProcesssStatus) { EXPECT_EQ(demo("x", "s.txt").status, 3); }

TEST(PcDemo, JsonSnapshotHasCellsAndCursorOrPixelsAndPalette) {
    const headless_result text = demo("b", "text.json");
    ASSERT_EQ(text.status, 124);
    ASSERT_EQ(text.snapshot_error, "");
    EXPECT_EQ(text.shot.mode, 3);
    EXPECT_EQ(text.screen().ch(25, 1), 'K');
    EXPECT_EQ(text.screen().attr(25, 1), 0x70);
    // 0x8E is the blink bit 0x80 plus colour 14, yellow, on black.
    EXPECT_EQ(text.screen().attr(17, 3), 0x8E);  // the blinking cell
    EXPECT_EQ(text.shot.cursor.visible, false);

    const headless_result pic = demo("g", "pic.json");
    ASSERT_EQ(pic.status, 124);
    ASSERT_EQ(pic.snapshot_error, "");
    EXPECT_EQ(pic.shot.mode, 19);
    // One palette index per pixel, 320 * 200 = 64000; the assertion stops the test before a short
    // vector is indexed at 320 * 30 + 45 = 9645.
    ASSERT_EQ(pic.shot.pixels.size(), 64000u);
    EXPECT_EQ(pic.shot.pixels[320 * 30 + 45], 2 + 16);
    // DAC channels have 6 bits, so 63 is full intensity and entry 40 is pure red.
    EXPECT_EQ(pic.shot.dac[40], (std::array<int, 3>{63, 0, 0}));
}

TEST(PcDemo, PngSnapshotIsTheScreenAsAVgaShowsIt) {
    const headless_result graphics = demo("g", "pic.png");
    ASSERT_EQ(graphics.status, 124);
    auto pic = pc::decode_png(bytes_of(graphics.snapshot_bytes));
    ASSERT_TRUE(pic.has_value());
    EXPECT_EQ(pic->width, 320);
    EXPECT_EQ(pic->height, 200);
    // Pixel (45, 30) has index 18, the third step of the grey ramp: 6-bit 8 is 8-bit 32.
    size_t at = (30 * 320 + 45) * 3;
    EXPECT_EQ(pic->rgb[at], 32);
    // Skipping only here lets the graphics checks above run without the font, which just the text
    // picture needs.
    if (!pc::load_vga_font()) GTEST_SKIP() << "the VGA font of console-data is not installed";
    const headless_result text_mode = demo("c", "text.png");
    ASSERT_EQ(text_mode.status, 124);
    auto text = pc::decode_png(bytes_of(text_mode.snapshot_bytes));
    ASSERT_TRUE(text.has_value());
    // 80 columns of 8 pixels by 25 rows of 16 give 640 by 400.
    EXPECT_EQ(text->width, 640);
    EXPECT_EQ(text->height, 400);
}

TEST(PcDemo, HostOptionsAreCheckedAndNeverReachTheProgram) {
    auto help = run_program({PC_DEMO_EXE, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--display=terminal|window|headless"), std::string::npos);
    auto bad = run_program({PC_DEMO_EXE, "--display=tv"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("unknown display"), std::string::npos);
    temp_dir dir;
    write_file(dir / "k", "x");
    // Nothing creates "missing" in the fresh directory, so the drive's path can't exist.
    auto drive = headless(PC_DEMO_EXE).args({"--drive=Q=" + (dir / "missing").string()}).run();
    EXPECT_EQ(drive.status, 2);
}

TEST(PcDemo, WithoutATerminalTheDefaultDisplaySaysSo) {
    auto r = run_program({PC_DEMO_EXE});  // run_program starts it without a controlling terminal
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
}

}  // namespace
