// The hosts end to end: the small demo program run headless with key scripts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/picture/picture.h"
#include "support/process.h"

namespace {

using testing_support::read_file;
using testing_support::run_program;
using testing_support::temp_dir;
using testing_support::write_file;

testing_support::run_result demo(const temp_dir& dir, const std::string& keys, const std::string& snapshot) {
    write_file(dir / "keys.txt", keys);
    return run_program({PC_DEMO_EXE, "--display=headless", "--keys=" + (dir / "keys.txt").string(),
                        "--snapshot=" + (dir / snapshot).string()});
}

std::string line(const std::string& text, int row) {
    size_t at = 0;
    for (int i = 1; i < row; ++i) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

TEST(PcDemo, KeysShowTheirKeyWordsAndEscapeEnds) {
    temp_dir dir;
    auto r = demo(dir, "a <Up> <Esc>", "s.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line(read_file(dir / "s.txt"), 1).substr(0, 7), "Goodbye");
}

TEST(PcDemo, RunEndsWith124WhenTheScriptIsUsedUp) {
    temp_dir dir;
    auto r = demo(dir, "<F1>", "s.txt");
    EXPECT_EQ(r.status, 124);
    std::string text = read_file(dir / "s.txt");
    EXPECT_EQ(line(text, 25).substr(0, 8), "KEY 3B00");
    EXPECT_NE(line(text, 1).find("pc_demo: colour test"), std::string::npos);
    EXPECT_NE(line(text, 19).find("ANSI driver plain"), std::string::npos);
}

TEST(PcDemo, ExitStatusOfTheProgramIsTheProcesssStatus) {
    temp_dir dir;
    EXPECT_EQ(demo(dir, "x", "s.txt").status, 3);
}

TEST(PcDemo, JsonSnapshotHasCellsAndCursorOrPixelsAndPalette) {
    temp_dir dir;
    ASSERT_EQ(demo(dir, "b", "text.json").status, 124);
    auto text = nlohmann::json::parse(read_file(dir / "text.json"));
    EXPECT_EQ(text["mode"], 3);
    EXPECT_EQ(text["chars"][24][0], 'K');
    EXPECT_EQ(text["attrs"][24][0], 0x70);
    EXPECT_EQ(text["attrs"][16][2], 0x8E);  // the blinking cell
    EXPECT_EQ(text["cursor"]["visible"], false);

    ASSERT_EQ(demo(dir, "g", "pic.json").status, 124);
    auto pic = nlohmann::json::parse(read_file(dir / "pic.json"));
    EXPECT_EQ(pic["mode"], 19);
    ASSERT_EQ(pic["pixels"].size(), 64000u);
    EXPECT_EQ(pic["pixels"][320 * 30 + 45], 2 + 16);
    EXPECT_EQ(pic["dac"][40], (nlohmann::json::array({63, 0, 0})));
}

TEST(PcDemo, PngSnapshotIsTheScreenAsAVgaShowsIt) {
    temp_dir dir;
    ASSERT_EQ(demo(dir, "g", "pic.png").status, 124);
    auto pic = pc::read_png(dir / "pic.png");
    ASSERT_TRUE(pic.has_value());
    EXPECT_EQ(pic->width, 320);
    EXPECT_EQ(pic->height, 200);
    // Pixel (45, 30) has index 18, the third step of the grey ramp: 6-bit 8 is 8-bit 32.
    size_t at = (30 * 320 + 45) * 3;
    EXPECT_EQ(pic->rgb[at], 32);
    if (!pc::load_vga_font()) GTEST_SKIP() << "the VGA font of console-data is not installed";
    ASSERT_EQ(demo(dir, "c", "text.png").status, 124);
    auto text = pc::read_png(dir / "text.png");
    ASSERT_TRUE(text.has_value());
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
    auto drive = run_program({PC_DEMO_EXE, "--display=headless", "--drive=Q=" + (dir / "missing").string()});
    EXPECT_EQ(drive.status, 2);
}

TEST(PcDemo, WithoutATerminalTheDefaultDisplaySaysSo) {
    auto r = run_program({PC_DEMO_EXE});  // run_program starts it without a controlling terminal
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
}

}  // namespace
