// Outputs written through a held folder: what is already at an output's name never leads the
// bytes elsewhere, a sub-folder is never a link, files appear whole, and nothing is left behind.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/output_folder.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::temp_dir;
using testing_support::write_file;

// The span borrows the string's storage and copies nothing. A call such as bytes_of("x") is good
// only inside the full expression that makes the temporary string, which is how the tests pass it.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Dot-files are listed too, while "." and ".." are not, so an empty folder gives an empty set and
// a leftover temporary shows up in comparisons.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

// A bound Unix socket at `where`; the test's process keeps it until it ends.
void make_socket(const fs::path& where) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The strict comparison keeps one byte for the terminating NUL, which the zeroed address
    // already supplies. A longer path would be cut short and bind at another name.
    ASSERT_LT(where.native().size(), sizeof address.sun_path);
    where.native().copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket entry in the file system. Nothing has to listen or
    // connect for it to stand in the way.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// The folder `out` with a victim file and a victim folder beside it, outside it.
struct OutputFolder : ::testing::Test {
    temp_dir dir;
    // These paths are built from `dir`, so `dir` must stay declared before them: members are
    // initialised in the order of their declaration.
    const fs::path out = dir / "out", victim = dir / "victim.txt", victim_dir = dir / "victims";
    void SetUp() override {
        fs::create_directory(out);
        fs::create_directory(victim_dir);
        write_file(victim, "precious");
    }
    // Opens `out` anew on each call without asking for it to be made, so SetUp must have created
    // it. Tests that call this inside a loop carry no held folder from one case to the next.
    pc::output_folder held() {
        std::string error;
        std::optional<pc::output_folder> f = pc::output_folder::open(out, false, error);
        EXPECT_TRUE(f) << error;
        return *f;
    }
    // Covers both ways out of the folder: writing through a link or hard link to the file would
    // change its text, and writing through a link to the folder would leave an entry in it.
    void expect_victims_untouched() {
        EXPECT_EQ(read_file(victim), "precious");
        EXPECT_TRUE(fs::is_empty(victim_dir));
    }
};

// What may already be at a name, made by `place` at `at`; `kind` is what a refusal calls it, ""
// where the output replaces it.
struct in_the_way {
    const char* what;
    // The fixture is passed in because some cases need the victims' paths to link to. `at` must
    // not exist yet, since creating a link, FIFO or socket fails on a name already taken.
    std::function<void(const OutputFolder&, const fs::path& at)> place;
    const char* kind;
};

// The hard link counts as a plain file and is replaced, while symbolic links are refused even when
// they point to nothing. Both tests that walk this table number their names by position in it.
const std::vector<in_the_way> things_in_the_way = {
    {"nothing", [](const OutputFolder&, const fs::path&) {}, ""},
    {"a file", [](const OutputFolder&, const fs::path& at) { write_file(at, "an older output, longer"); }, ""},
    {"a hard link to a file outside",
     [](const OutputFolder& f, const fs::path& at) { fs::create_hard_link(f.victim, at); }, ""},
    {"a link to a file outside", [](const OutputFolder& f, const fs::path& at) { fs::create_symlink(f.victim, at); },
     "a link"},
    {"a link to a folder outside",
     [](const OutputFolder& f, const fs::path& at) { fs::create_directory_symlink(f.victim_dir, at); }, "a link"},
    {"a link to nothing", [](const OutputFolder& f, const fs::path& at) { fs::create_symlink(f.dir / "nowhere", at); },
     "a link"},
    {"a folder", [](const OutputFolder&, const fs::path& at) { fs::create_directory(at); }, "a folder"},
    {"a FIFO", [](const OutputFolder&, const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "a FIFO"},
    {"a socket", [](const OutputFolder&, const fs::path& at) { make_socket(at); }, "a socket"},
};

TEST_F(OutputFolder, AFileReplacesOnlyAFileAndRefusesAnythingElse) {
    const std::string bytes = "\x89PNG the output";
    for (const in_the_way& c : things_in_the_way) {
        SCOPED_TRACE(c.what);
        // The element's distance from the start of the table gives each case its own name, N0.png
        // for the first and N3.png for the link to a file. This needs `c` to be a reference into
        // the vector, not a copy.
        const std::string name = std::string("N") + std::to_string(&c - things_in_the_way.data()) + ".png";
        c.place(*this, out / name);
        // symlink_status describes the link itself. Following it would report the victim's type,
        // or not found for the link to nothing.
        const fs::file_status before = fs::symlink_status(out / name);
        std::string error;
        const bool written = held().write(name, bytes_of(bytes), error);
        const std::string kind = c.kind;
        EXPECT_EQ(written, kind.empty()) << error;
        if (kind.empty()) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name)));
            EXPECT_EQ(read_file(out / name), bytes);
            // A count of 1 after the hard link case shows that the name now belongs to a new file.
            // Writing into the old one would leave the count at 2 and change the victim.
            EXPECT_EQ(fs::hard_link_count(out / name), 1u);
        } else {
            EXPECT_EQ(error, "cannot write " + (out / name).string() + ": it is " + kind + ", not a file");
            EXPECT_EQ(fs::symlink_status(out / name).type(), before.type()) << "left as it was";
        }
        expect_victims_untouched();
    }
    // No temporary is left beside the outputs, whether written or refused.
    for (const std::string& name : names_in(out)) EXPECT_NE(name[0], '.') << name;
}

TEST_F(OutputFolder, ASubFolderIsMadeOrFoundButNeverFollowedThroughALink) {
    for (const in_the_way& c : things_in_the_way) {
        SCOPED_TRACE(c.what);
        const std::string name = std::string("D") + std::to_string(&c - things_in_the_way.data());
        c.place(*this, out / name);
        // The choice goes by `what` because `kind` describes refusals of a file: "a folder" has a
        // kind yet is accepted here, and "a file" has none yet is refused.
        const bool is_folder = std::string(c.what) == "a folder" || std::string(c.what) == "nothing";
        std::string error;
        std::optional<pc::output_folder> sub = held().folder(name, error);
        ASSERT_EQ(sub.has_value(), is_folder) << error;
        if (sub) {
            ASSERT_TRUE(sub->write("X.png", bytes_of("x"), error)) << error;
            EXPECT_EQ(read_file(out / name / "X.png"), "x");
            EXPECT_EQ(sub->path(), out / name);
        } else {
            // An empty kind reaches this branch only for the plain file and the hard link, and
            // both are reported as "a file".
            const std::string kind = std::string(c.kind).empty() ? "a file" : c.kind;
            EXPECT_EQ(error, "cannot make the folder " + (out / name).string() + ": it is " + kind + ", not a folder");
        }
        expect_victims_untouched();
    }
}

TEST_F(OutputFolder, OnlySingleNamesAreWritten) {
    fs::create_directory(out / "sub");
    // The explicit length keeps the NUL and the B. Without it the string would end at "A", which
    // is a valid single name.
    const std::string with_nul("A\0B", 3);
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("../escaped.png"),
                                    std::string("sub/X.png"), with_nul}) {
        SCOPED_TRACE(name);
        std::string error;
        EXPECT_FALSE(held().write(name, bytes_of("x"), error));
        EXPECT_NE(error.find(": no file name"), std::string::npos) << error;
        EXPECT_FALSE(held().folder(name, error));
        EXPECT_NE(error.find(": no folder name"), std::string::npos) << error;
    }
    // Also shows that the name with a NUL was not cut to "A" and then created.
    EXPECT_EQ(names_in(out), (std::set<std::string>{"sub"}));
    EXPECT_TRUE(fs::is_empty(out / "sub"));
    EXPECT_FALSE(fs::exists(dir / "escaped.png"));
}

// The folder is the one opened, wherever it goes and whatever takes its name afterwards.
TEST_F(OutputFolder, AHeldFolderStaysTheOneOpenedWhenItsNameIsTakenByALink) {
    std::string error;
    std::optional<pc::output_folder> sub = held().folder("SUB", error);
    ASSERT_TRUE(sub) << error;
    // Renaming moves the folder but leaves it the same object, so the write below must land in
    // "moved". Resolving the old path again would lead through the new link to the victims.
    fs::rename(out / "SUB", dir / "moved");
    fs::create_directory_symlink(victim_dir, out / "SUB");
    ASSERT_TRUE(sub->write("X.png", bytes_of("x"), error)) << error;
    EXPECT_EQ(read_file(dir / "moved" / "X.png"), "x");
    expect_victims_untouched();
}

TEST_F(OutputFolder, OpeningAFolderMakesItOnlyWhenAsked) {
    write_file(dir / "plain", "");
    struct open_case {
        fs::path path;
        bool make;
        const char* error;  // "" when it opens
    } cases[] = {
        {out, false, ""},
        {dir / "new" / "deeper", true, ""},
        {dir / "missing", false, "cannot open the folder "},
        {dir / "plain" / "sub", true, "cannot make the folder "},
        {dir / "plain", false, "cannot open the folder "},
    };
    for (const open_case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        std::optional<pc::output_folder> f = pc::output_folder::open(c.path, c.make, error);
        EXPECT_EQ(f.has_value(), std::string(c.error).empty());
        if (f) {
            EXPECT_TRUE(fs::is_directory(c.path));
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The system's reason after the colon is left open.
            EXPECT_EQ(error.rfind(c.error + c.path.string() + ": ", 0), 0u) << error;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// For "sub/" the file name part is empty, and "sub" does not exist either, yet the error expected
// is the one about the name.
TEST_F(OutputFolder, AFileByItsPathIsWrittenIntoTheFolderThatHoldsIt) {
    fs::create_symlink(victim, out / "link.txt");
    struct path_case {
        fs::path path;
        const char* error;  // what the message ends in, "" when written
    } cases[] = {
        {out / "s.txt", ""},
        {out / "link.txt", ": it is a link, not a file"},
        {out / "missing" / "s.txt", ": No such file or directory"},
        {out / "sub/", ": no file name"},
        {victim / "s.txt", ": Not a directory"},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const bool written = pc::write_output_file(c.path, bytes_of("snap"), error);
        EXPECT_EQ(written, std::string(c.error).empty());
        if (written) {
            EXPECT_EQ(read_file(c.path), "snap");
        } else {
            EXPECT_EQ(error, "cannot write " + c.path.string() + c.error);
        }
    }
    expect_victims_untouched();
}

// Many threads writing one name over and over: each time the file is one whole version, and no
// temporary of one thread is taken by another.
TEST_F(OutputFolder, ThreadsWritingOneNameLeaveOneWholeVersion) {
    // One held folder is shared by all the writers, so the test covers concurrent calls on a
    // single object as well as a single name.
    const pc::output_folder f = held();
    constexpr int threads = 6, rounds = 40;
    std::vector<std::thread> writers;
    // Sized before any thread starts and written at one index per thread, so no lock is needed.
    // The joins must come before it is read.
    std::vector<std::string> failures(threads);
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            // Each thread fills its 64 KiB with its own letter, 'a' to 'f', so bytes from two
            // writers in one file can be told apart.
            const std::string bytes(64 * 1024, static_cast<char>('a' + t));
            for (int k = 0; k < rounds; ++k) {
                std::string error;
                if (!f.write("SAME.png", bytes_of(bytes), error)) failures[t] = error;
            }
        });
    }
    for (std::thread& w : writers) w.join();
    for (const std::string& e : failures) EXPECT_EQ(e, "");
    const std::string last = read_file(out / "SAME.png");
    ASSERT_EQ(last.size(), 64u * 1024);
    // Any of the threads may have written last, so the content is compared with its own first
    // byte: a mix of 'a' and 'b' fails, whichever came first.
    EXPECT_EQ(last, std::string(last.size(), last[0]));
    EXPECT_EQ(names_in(out), (std::set<std::string>{"SAME.png"}));
}

}  // namespace
