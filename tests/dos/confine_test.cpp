// A drive's name space is exactly its directory's tree: links changed behind the program, even while
// it uses them, and folders moved out of it while the program is inside, never let a search, an
// open, a chdir or an unlink reach anything outside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "support/process.h"
#include "tests/dos/drive_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::write_file;

std::string handle_contents_of(const char* dos_path) {
    uint16_t h = 0;
    if (!pc::dos_open(dos_path, &h)) return "<no handle>";
    char bytes[64];
    uint16_t got = 0;
    const bool read = pc::dos_read(h, bytes, sizeof bytes, &got);
    pc::dos_close(h);
    return read ? std::string(bytes, got) : "<no read>";
}

std::string cwd() {
    char buffer[256];
    return pc::getcwd(buffer, sizeof buffer) ? buffer : "<none>";
}

std::vector<std::string> search(const char* pattern) {
    std::vector<std::string> out;
    pc::ffblk f;
    for (int r = pc::findfirst(pattern, &f, 0x33); r == 0; r = pc::findnext(&f)) out.emplace_back(f.ff_name);
    return out;
}

// D: is base/drive; base/outside lies next to it, with files of the same names.
class DosConfine : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(drive / "art");
        fs::create_directories(outside);
        for (const fs::path& d : {drive / "art", outside}) {
            write_file(d / "secret.txt", d == outside ? "outside" : "inside");
            write_file(d / "victim.txt", "v");
        }
        write_file(outside / "only_out.txt", "o");
        pc::reset_dos();
        ASSERT_TRUE(pc::mount_drive('D', drive));
        pc::setdisk(3);
    }
    void TearDown() override { pc::reset_dos(); }

    // Points `link` at `target` in one step, as an attacker would: a new link renamed over it.
    static void retarget(const fs::path& link, const fs::path& target) {
        const fs::path fresh = link.string() + ".new";
        fs::remove(fresh);
        fs::create_symlink(target, fresh);
        fs::rename(fresh, link);
    }

    testing_support::temp_dir base;
    const fs::path drive = base / "drive", outside = base / "outside";
};

// Ways a link can lead out of the drive.
struct escape {
    const char* name;
    std::string target;  // relative to the link's directory, the drive's root
};
std::vector<escape> escapes(const fs::path& outside, const std::string& leaf) {
    const std::string tail = leaf.empty() ? "" : "/" + leaf;
    return {{"up and across", "../outside" + tail},
            {"absolute", outside.string() + tail},
            {"through an inner link", "hop" + tail},
            {"in and back out", "art/../../outside" + tail}};
}

TEST_F(DosConfine, DirectoryLinkRetargetedAfterEnteringKeepsTheDirectoryEntered) {
    fs::create_directory_symlink("../outside", drive / "hop");
    fs::create_directory_symlink("art", drive / "door");
    for (const escape& e : escapes(outside, "")) {
        SCOPED_TRACE(e.name);
        retarget(drive / "door", "art");
        ASSERT_EQ(pc::chdir("\\DOOR"), 0);
        const std::vector<std::string> inside = {".", "..", "SECRET.TXT", "VICTIM.TXT"};
        ASSERT_EQ(search("*.*"), inside);
        retarget(drive / "door", e.target);
        // The list, an open and a Delete all stay in the directory the list was made from.
        EXPECT_EQ(search("*.*"), inside);
        EXPECT_EQ(stream_text_of("SECRET.TXT"), "inside");
        EXPECT_EQ(handle_contents_of("SECRET.TXT"), "inside");
        EXPECT_EQ(pc::unlink("VICTIM.TXT"), 0);
        EXPECT_FALSE(fs::exists(drive / "art/victim.txt"));
        EXPECT_TRUE(fs::exists(outside / "victim.txt"));
        write_file(drive / "art/victim.txt", "v");
        // Named afresh, the link leads nowhere.
        EXPECT_EQ(pc::chdir("\\DOOR"), -1);
        EXPECT_EQ(stream_text_of("\\DOOR\\SECRET.TXT"), "<no stream>");
        EXPECT_EQ(pc::unlink("\\DOOR\\VICTIM.TXT"), -1);
        EXPECT_TRUE(fs::exists(outside / "victim.txt"));
        EXPECT_EQ(pc::host_path_of("D:\\DOOR\\SECRET.TXT"), fs::path());
        ASSERT_EQ(pc::chdir("\\"), 0);
        EXPECT_EQ(search("DOOR"), std::vector<std::string>{});  // a system entry now
    }
}

TEST_F(DosConfine, FileLinkRetargetedBetweenListingAndOpen) {
    fs::create_directory_symlink("../outside", drive / "hop");
    fs::create_symlink("art/secret.txt", drive / "show.txt");
    ASSERT_EQ(search("SHOW.TXT"), std::vector<std::string>{"SHOW.TXT"});
    for (const escape& e : escapes(outside, "secret.txt")) {
        SCOPED_TRACE(e.name);
        retarget(drive / "show.txt", e.target);
        EXPECT_EQ(stream_text_of("SHOW.TXT"), "<no stream>");
        EXPECT_EQ(handle_contents_of("SHOW.TXT"), "<no handle>");
        EXPECT_EQ(pc::unlink("SHOW.TXT"), -1);
        EXPECT_TRUE(fs::exists(outside / "secret.txt"));
    }
    // Links that stay on the drive keep working, however they are written.
    fs::create_directory(drive / "sub");
    const std::string stays[] = {"art/secret.txt", "./sub/../art/secret.txt", (drive / "art/secret.txt").string(),
                                 "art//secret.txt"};
    for (const std::string& target : stays) {
        retarget(drive / "show.txt", target);
        EXPECT_EQ(stream_text_of("SHOW.TXT"), "inside") << target;
        EXPECT_EQ(handle_contents_of("SHOW.TXT"), "inside") << target;
    }
}

// What the DOS services saw while a link flipped between a directory on the drive and one outside.
struct observations {
    int inside_reads = 0, entered = 0, leaks = 0;
    std::string first_leak;
    void leak(const std::string& what) {
        if (leaks++ == 0) first_leak = what;
    }
};

// One round of everything a program does through the link.
void use_the_link(const fs::path& art, observations& seen) {
    pc::chdir("D:\\");
    const std::string read = stream_text_of("DOOR\\SECRET.TXT");
    if (read == "inside") ++seen.inside_reads;
    if (read != "inside" && read != "<no stream>") seen.leak("open through the link read " + read);
    const std::string handle = handle_contents_of("DOOR\\SECRET.TXT");
    if (handle != "inside" && handle != "<no handle>") seen.leak("handle through the link read " + handle);
    pc::unlink("DOOR\\VICTIM.TXT");
    if (pc::chdir("DOOR") == 0) {
        ++seen.entered;
        for (const std::string& name : search("*.*")) {
            if (name == "ONLY_OUT.TXT") seen.leak("the list showed " + name);
        }
        const std::string here = stream_text_of("SECRET.TXT");
        if (here != "inside") seen.leak("open in the entered directory read " + here);
        pc::unlink("VICTIM.TXT");
    }
    if (!fs::exists(art / "victim.txt")) write_file(art / "victim.txt", "v");
}

TEST_F(DosConfine, LinkFlippedWhileInUseNeverLeadsOutside) {
    fs::create_directory_symlink("art", drive / "door");
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        for (bool in = false; !stop; in = !in) retarget(drive / "door", in ? "art" : "../outside");
    });
    observations seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until && fs::exists(outside / "victim.txt")) {
        use_the_link(drive / "art", seen);
    }
    stop = true;
    flipper.join();
    EXPECT_EQ(seen.leaks, 0) << seen.first_leak;
    EXPECT_TRUE(fs::exists(outside / "victim.txt"));
    EXPECT_TRUE(fs::exists(outside / "secret.txt"));
    // The race was run: the link was followed inside both ways.
    EXPECT_GT(seen.inside_reads, 0);
    EXPECT_GT(seen.entered, 0);
}

// A tree of its own: base/drive is D:, with sub/deep and a link to sub; base/outside lies beside it.
// Every folder holds secret.txt, which names the folder, and victim.txt.
struct folder_tree {
    folder_tree() {
        for (const char* d : {"", "sub", "sub/deep"}) {
            fs::create_directories(drive / d);
            write_file(drive / d / "secret.txt", *d ? fs::path(d).filename().string() : "root");
            write_file(drive / d / "victim.txt", "v");
        }
        fs::create_directory_symlink("sub", drive / "door");
        fs::create_directories(base / "outside");
        fs::create_directories(drive / "sub2");
        pc::reset_dos();
        EXPECT_TRUE(pc::mount_drive('D', drive));
        pc::setdisk(3);
    }
    ~folder_tree() { pc::reset_dos(); }  // before the tree goes
    void move(const char* from, const char* to) const { fs::rename(base / from, base / to); }

    testing_support::temp_dir base;
    const fs::path drive = base / "drive";
};

// Moved out of the drive, the folder the program is in is gone for it, as a removed one is: a name
// it held names nothing, and the next search, path or "." is of the nearest folder still on the
// drive. Moved on the drive (the drive's own folder included), it stays the current folder under
// the name it was entered by, and everything in it works.
TEST(DosMovedFolder, OutOfTheDriveItIsGoneOnTheDriveItIsFollowed) {
    struct move_case {
        const char* what;
        const char* entered;
        const char* from;  // relative to base, moved to `to`
        const char* to;
        const char* now;       // where the folder entered is then, relative to base
        const char* fallback;  // the current folder after the move, nullptr when it stays
    };
    const move_case cases[] = {
        {"the current folder, out of the drive", "\\SUB", "drive/sub", "outside/sub", "outside/sub", "D:\\"},
        {"a folder above it, out of the drive", "\\SUB\\DEEP", "drive/sub", "outside/sub", "outside/sub/deep", "D:\\"},
        {"the current folder out, its parent stays", "\\SUB\\DEEP", "drive/sub/deep", "outside/deep", "outside/deep",
         "D:\\SUB"},
        {"a folder entered by a link, out of the drive", "\\DOOR", "drive/sub", "outside/sub", "outside/sub", "D:\\"},
        {"the current folder renamed on the drive", "\\SUB", "drive/sub", "drive/moved", "drive/moved", nullptr},
        {"a folder above it, moved deeper into the drive", "\\SUB\\DEEP", "drive/sub", "drive/sub2/in",
         "drive/sub2/in/deep", nullptr},
        {"the drive's own folder moved", "\\SUB\\DEEP", "drive", "moved", "moved/sub/deep", nullptr},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_tree t;
        ASSERT_EQ(pc::chdir(c.entered), 0);
        const std::vector<std::string> listed = search("*.*");
        const std::string secret = fs::path(c.now).filename() == "deep" ? "deep" : "sub";
        t.move(c.from, c.to);
        const fs::path now = t.base / c.now;
        if (c.fallback) {
            EXPECT_EQ(stream_text_of("SECRET.TXT"), "<no stream>");
            EXPECT_EQ(handle_contents_of("SECRET.TXT"), "<no handle>");
            EXPECT_EQ(pc::unlink("VICTIM.TXT"), -1);
            EXPECT_EQ(pc::host_path_of("SECRET.TXT"), fs::path());
            EXPECT_EQ(pc::chdir("DEEP"), -1);
            EXPECT_TRUE(fs::exists(now / "victim.txt"));
            EXPECT_EQ(search("VICTIM.TXT"), std::vector<std::string>{"VICTIM.TXT"});  // the fallback's own
            EXPECT_EQ(cwd(), c.fallback);
            EXPECT_EQ(pc::chdir("."), 0);
            EXPECT_EQ(cwd(), c.fallback);
            EXPECT_EQ(stream_text_of("SECRET.TXT"), std::string(c.fallback) == "D:\\" ? "root" : "sub");
        } else {
            EXPECT_EQ(stream_text_of("SECRET.TXT"), secret);
            EXPECT_EQ(handle_contents_of("SECRET.TXT"), secret);
            EXPECT_EQ(search("*.*"), listed);
            EXPECT_EQ(pc::unlink("VICTIM.TXT"), 0);
            EXPECT_FALSE(fs::exists(now / "victim.txt"));
            EXPECT_EQ(cwd(), std::string("D:") + c.entered);
        }
    }
}

// ".." leaves a folder moved out of the drive for the folder it was entered from, when that one is
// still on the drive; a name after ".." is looked up there.
TEST(DosMovedFolder, DotDotFromAFolderMovedOutIsTheFolderItWasEnteredFrom) {
    {
        folder_tree t;
        ASSERT_EQ(pc::chdir("\\SUB\\DEEP"), 0);
        t.move("drive/sub/deep", "outside/deep");
        EXPECT_EQ(stream_text_of("..\\SECRET.TXT"), "sub");
        EXPECT_EQ(stream_text_of("..\\DEEP\\SECRET.TXT"), "<no stream>");
        EXPECT_EQ(pc::chdir(".."), 0);
        EXPECT_EQ(cwd(), "D:\\SUB");
    }
    folder_tree t;
    ASSERT_EQ(pc::chdir("\\SUB\\DEEP"), 0);
    t.move("drive/sub", "outside/sub");
    EXPECT_EQ(stream_text_of("..\\SECRET.TXT"), "<no stream>");
    EXPECT_EQ(pc::unlink("..\\VICTIM.TXT"), -1);
    EXPECT_TRUE(fs::exists(t.base / "outside/sub/victim.txt"));
    EXPECT_EQ(pc::chdir(".."), 0);  // D:\SUB has gone too: what is left is the drive's root
    EXPECT_EQ(cwd(), "D:\\");
    EXPECT_EQ(stream_text_of("SECRET.TXT"), "root");
}

}  // namespace
