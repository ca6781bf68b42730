// The bundled gallery: what the run command opens, each piece showing the property it is there for.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "support/process.h"

namespace {

using testing_support::read_file;
using testing_support::run_program;
using testing_support::source_dir;
using testing_support::temp_dir;
using testing_support::write_file;

struct shot {
    int status = -1;
    nlohmann::json json;
    std::string row(int r) const {
        std::string s;
        for (int c = 0; c < 80; ++c) s += static_cast<char>(json["chars"][r - 1][c].get<int>());
        return s;
    }
    bool shows(const std::string& text) const {
        for (int r = 1; r <= 25; ++r)
            if (row(r).find(text) != std::string::npos) return true;
        return false;
    }
};

// Opens the gallery, narrows the list to `file` with the mask, and views it (the last entry).
// The run ends inside the view, when the keys are used up.
shot view_sample(const std::string& file) {
    temp_dir out;
    write_file(out / "keys.txt", "<Right> <Right> \"" + file + "\" <Enter> <End> <Enter>");
    const auto r = run_program({MARLVIEW_EXE, "--display=headless", "--keys=" + (out / "keys.txt").string(),
                                "--snapshot=" + (out / "s.json").string()},
                               source_dir() / "samples");
    shot s;
    s.status = r.status;
    s.json = nlohmann::json::parse(read_file(out / "s.json"));
    return s;
}

TEST(Samples, GalleryOpensWithItsPiecesListed) {
    temp_dir out;
    write_file(out / "keys.txt", "");
    const auto r = run_program({MARLVIEW_EXE, "--display=headless", "--keys=" + (out / "keys.txt").string(),
                                "--snapshot=" + (out / "s.txt").string()},
                               source_dir() / "samples");
    ASSERT_EQ(r.status, 124) << r.err;
    const std::string screen = read_file(out / "s.txt");
    for (const char* listed : {"COMET.ANS", "GALLERY.NFO", "MORE", "NEON.ANS", "RAINBOW.ANS", "SKYLINE.ANS"})
        EXPECT_NE(screen.find(listed), std::string::npos) << listed;
}

TEST(Samples, ThePackOpensAsAFolderOfPieces) {
    temp_dir out;
    write_file(out / "keys.txt", "");
    const auto r = run_program({MARLVIEW_EXE, "--display=headless", "--keys=" + (out / "keys.txt").string(),
                                "--snapshot=" + (out / "s.txt").string(), "THEPACK.ZIP/SKYLINE.ANS"},
                               source_dir() / "samples");
    ASSERT_EQ(r.status, 124) << r.err;
    EXPECT_NE(read_file(out / "s.txt").find("drawn for the marlview gallery"), std::string::npos);
    const auto in_more = run_program({MARLVIEW_EXE, "--display=headless", "--keys=" + (out / "keys.txt").string(),
                                      "--snapshot=" + (out / "s.txt").string(), "THEPACK.ZIP/MORE"},
                                     source_dir() / "samples");
    ASSERT_EQ(in_more.status, 124) << in_more.err;
    for (const char* listed : {"NOTES.TXT", "TILES.ANS"})
        EXPECT_NE(read_file(out / "s.txt").find(listed), std::string::npos) << listed;
}

TEST(Samples, EachPieceShowsWhatItIsThereFor) {
    const shot welcome = view_sample("WELCOME.ANS");
    ASSERT_EQ(welcome.status, 124);
    EXPECT_TRUE(welcome.shows("to the marlview gallery"));

    // Longer than a screen: the scroll-in ends on its last lines.
    const shot skyline = view_sample("SKYLINE.ANS");
    EXPECT_TRUE(skyline.shows("drawn for the marlview gallery"));
    EXPECT_FALSE(skyline.shows("*"));  // the stars at its top have scrolled away

    int blinking = 0;
    const shot neon = view_sample("NEON.ANS");
    for (const auto& row : neon.json["attrs"])
        for (const auto& a : row) blinking += (a.get<int>() & 0x80) != 0;
    EXPECT_GT(blinking, 20);

    // A sequence outside the interpreter's set: streamed even in "80x25", ending at the prompt.
    const shot rainbow = view_sample("RAINBOW.ANS");
    EXPECT_TRUE(rainbow.shows("[Press enter to continue]"));
    EXPECT_TRUE(rainbow.shows("r a i n b o w"));
}

TEST(Samples, FilesAreWhatTheirGeneratorGives) {
    const std::filesystem::path python = "/usr/bin/python3";
    if (!std::filesystem::exists(python)) GTEST_SKIP() << "python3 is not installed; cannot run tools/make_samples.py";
    const auto r = run_program({python.string(), (source_dir() / "tools/make_samples.py").string(), "--check"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
