// Drives, current directories, 8.3 resolution, searches and unlink over real host directories.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <set>
#include <thread>

#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "tests/dos/drive_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

std::string cwd() {
    char buffer[256];
    return pc::getcwd(buffer, sizeof buffer) ? buffer : "<none>";
}

// `bind` is what creates the entry in the host directory, and closing the descriptor leaves that
// entry behind for a search to find. A failed assertion returns from this helper only, so the
// calling test carries on without the socket.
void make_socket(const fs::path& where) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, because `strcpy` below also writes the terminating NUL: a path exactly as
    // long as `sun_path` would overrun it by one byte. A very long temporary directory path fails
    // here.
    ASSERT_LT(where.string().size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, where.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// Adds a second host directory that is not mounted, so links can point off the drive, and a helper
// that fills the root with one known set of entries. The mask test and the attribute test both
// spell out that set, so a new entry in `every_kind` changes the expected values of both.
class DosSearch : public DosDrive {
protected:
    // One entry of every kind at the drive's root.
    void every_kind() {
        // The contents matter for the expected sizes: "hello" gives 5, while files written without
        // contents get the one-byte default and give 1.
        file("plain.txt", "hello");
        file("ro.txt");
        mode("ro.txt", 0444);
        file(".hid.txt");
        folder("folder");
        folder(".hdir");
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
        make_socket(dir / "sock");
        // Four kinds of link: one with no target, a directory off the drive, a file off the drive,
        // and a file on it. Only the last is expected to look like an ordinary file; the other
        // three are expected as system entries (0x04) of size 0.
        fs::create_symlink("nowhere", dir / "dead");
        fs::create_symlink(elsewhere.path(), dir / "out");
        testing_support::write_file(elsewhere / "f.txt", "far");
        fs::create_symlink(elsewhere / "f.txt", dir / "outfile");
        fs::create_symlink("plain.txt", dir / "link.txt");
    }
    testing_support::temp_dir elsewhere;
};

// The mask adds hidden (0x02), system (0x04) and directory (0x10) entries to the ordinary ones;
// read-only (0x01) and archive (0x20) neither add nor remove anything. An entry needs all its
// special bits covered: HDIR~1 is hidden and a directory (0x12), so it is missing under 0x02 and
// under 0x10 and appears under 0x33.
TEST_F(DosSearch, AttributeMaskSelectsEntriesAsDosDoes) {
    every_kind();
    struct mask_case {
        int mask;
        std::vector<std::string> names;
    };
    const std::vector<std::string> plain = {"LINK.TXT", "PLAIN.TXT", "RO.TXT"};
    const mask_case cases[] = {
        {0x00, plain},
        {0x01, plain},
        {0x20, plain},
        {0x02, {"HID~1.TXT", "LINK.TXT", "PLAIN.TXT", "RO.TXT"}},
        {0x10, {"FOLDER", "LINK.TXT", "PLAIN.TXT", "RO.TXT"}},
        {0x23, {"HID~1.TXT", "LINK.TXT", "PLAIN.TXT", "RO.TXT"}},
        {0x33, {"FOLDER", "HDIR~1", "HID~1.TXT", "LINK.TXT", "PLAIN.TXT", "RO.TXT"}},
        {0x04, {"DEAD", "LINK.TXT", "OUT", "OUTFILE", "PIPE", "PLAIN.TXT", "RO.TXT", "SOCK"}},
        {0x08, {}},  // a volume label search; there is none
    };
    for (const auto& c : cases) EXPECT_EQ(names(search("*.*", c.mask)), c.names) << "mask " << c.mask;
}

TEST_F(DosSearch, AttributesAndSizesComeFromTheHost) {
    every_kind();
    // Attributes are sums of bits: HID~1.TXT is 0x02 + 0x20 = 0x22 and RO.TXT is 0x01 + 0x20 =
    // 0x21. LINK.TXT reports the 5 bytes of its target, while OUTFILE reports 0 although its
    // target holds 3 bytes. The mask 0x3F contains the volume bit too, which empties the result
    // only when asked for alone.
    const std::vector<hit> expected = {
        {"DEAD", 0x04, 0},      {"FOLDER", 0x10, 0}, {"HDIR~1", 0x12, 0},  {"HID~1.TXT", 0x22, 1},
        {"LINK.TXT", 0x20, 5},  {"OUT", 0x04, 0},    {"OUTFILE", 0x04, 0}, {"PIPE", 0x04, 0},
        {"PLAIN.TXT", 0x20, 5}, {"RO.TXT", 0x21, 1}, {"SOCK", 0x04, 0},
    };
    EXPECT_EQ(search("*.*", 0x3F), expected);
}

// Needs no drive, as the function decides from the three numbers it is given. The expected values
// hold for root as well: 0444 counts as not writable even where the process itself could write the
// file.
TEST(DosReadOnly, DecidedFromPermissionBitsWithoutPrivileges) {
    const uint32_t me = ::geteuid(), my_group = ::getegid();
    // Ids that surely differ from the process's own; unsigned addition may wrap around but cannot
    // come back to the same value.
    const uint32_t other = me + 12345, other_group = my_group + 54321;
    struct bits_case {
        uint32_t mode, uid, gid;
        bool writable;
    };
    // Exactly one octal digit counts, that of the first class that matches: owner, then group,
    // then others. With 0464 the owner gets 4 (no write bit), while a stranger in the group gets 6
    // and may write.
    const bits_case cases[] = {
        {0644, me, my_group, true},
        {0444, me, my_group, false},
        {0464, me, my_group, false},  // the owner's bits decide even when the group may write
        {0464, other, my_group, true},
        {0646, other, my_group, false},  // the group's bits decide even when others may write
        {0646, other, other_group, true},
        {0664, other, other_group, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::dos::writable_without_privilege(c.mode, c.uid, c.gid), c.writable)
            << std::oct << c.mode << " uid " << c.uid << " gid " << c.gid;
    }
}

TEST_F(DosSearch, DotsComeFirstOutsideTheRootThenNames) {
    folder("sub/mid");
    file("sub/zeta.ans");
    // Created after zeta.ans but expected before it, so the result shows sorted order and not
    // creation order.
    file("sub/Alpha.ans");
    file("top.ans");
    // The root has no parent and lists no dots, even though the mask 0x33 includes directories.
    EXPECT_EQ(names(search("*.*", 0x33)), (std::vector<std::string>{"SUB", "TOP.ANS"}));
    ASSERT_EQ(pc::chdir("SUB"), 0);
    const std::vector<hit> expected = {
        {".", 0x10, 0}, {"..", 0x10, 0}, {"ALPHA.ANS", 0x20, 1}, {"MID", 0x10, 0}, {"ZETA.ANS", 0x20, 1}};
    EXPECT_EQ(search("*.*", 0x33), expected);
    // The dots are directory entries: without 0x10 in the mask they drop out together with MID. In
    // the next search the mask would let them in, but the pattern "*.ANS" does not match them.
    EXPECT_EQ(names(search("*.*", 0x23)), (std::vector<std::string>{"ALPHA.ANS", "ZETA.ANS"}));
    EXPECT_EQ(names(search("*.ANS", 0x33)), (std::vector<std::string>{"ALPHA.ANS", "ZETA.ANS"}));
}

// A search covers the current directory only, so a pattern with a drive or directory part is
// refused, not resolved. "D:A.ANS" and "../A.ANS" name files that exist, which makes the prefix
// the reason for their failure. The bare name at the end is the counterpart that must succeed.
TEST_F(DosSearch, PatternWithDriveOrDirectoryFindsNothing) {
    folder("sub");
    file("sub/a.ans");
    file("a.ans");
    ASSERT_EQ(pc::chdir("SUB"), 0);
    for (const char* p : {"D:*.*", "D:A.ANS", "..\\*.*", "../A.ANS", "\\A.ANS", "SUB\\*.*"}) {
        pc::ffblk f;
        EXPECT_NE(pc::findfirst(p, &f, 0x33), 0) << p;
    }
    EXPECT_EQ(names(search("A.ANS", 0x33)), (std::vector<std::string>{"A.ANS"}));
}

// Each file holds a different text, so reading it back through its listed name proves which entry
// that name reaches. A name leading to the wrong file would leave a text out of the set, and one
// that fails to open would add "<no stream>". The two names differing only in case need a
// case-sensitive host file system.
TEST_F(DosSearch, LongCollidingAndOddNamesResolveToTheirOwnEntry) {
    file("Long File Name.ans", "long");
    file("A.ANS", "upper");
    file("a.ans", "lower");
    file(".profile", "dot");
    file("\x1b[31m.ans", "escape");
    file("new\nline.txt", "newline");
    // Not valid UTF-8: a host name is just bytes, and such an entry must still get a usable DOS
    // name.
    file("\xff\xfe", "bytes");
    // 251 + 4 = 255 bytes, the usual limit for one name on Linux file systems.
    file(std::string(251, 'z') + ".ans", "very long");
    std::set<std::string> seen;
    for (const hit& h : search("*.*", 0x33)) {
        EXPECT_EQ(pc::dos_names::fitting_name(h.name), h.name) << "not an 8.3 name";
        seen.insert(stream_text_of(h.name.c_str()));
    }
    EXPECT_EQ(seen,
              (std::set<std::string>{"long", "upper", "lower", "dot", "escape", "newline", "bytes", "very long"}));
    EXPECT_EQ(stream_text_of("longfi~1.ans"), "long");  // case does not matter
    EXPECT_EQ(stream_text_of("A~1.ANS"), "upper");      // byte order: "A.ANS" before "a.ans"
    EXPECT_EQ(stream_text_of("A~2.ANS"), "lower");
    EXPECT_EQ(stream_text_of("A.ANS"), "<no stream>");  // taken by neither once they collide
    EXPECT_EQ(stream_text_of("PROFIL~1"), "dot");
}

// A generated number belongs to its entry for the whole session. "one" and "two" take 1 and 2 in
// the first search; "a" sorts before both yet gets 3; once "one" is removed, "b" gets 4 and number
// 1 stays retired. Reusing it would let a program that remembers the old list open or delete
// another file.
TEST_F(DosSearch, NamesStayWithTheirEntriesWhileTheDirectoryChanges) {
    file("long name one.ans", "one");
    file("long name two.ans", "two");
    const auto first = search("*.*", 0x33);
    EXPECT_EQ(names(first), (std::vector<std::string>{"LONGNA~1.ANS", "LONGNA~2.ANS"}));
    EXPECT_EQ(search("*.*", 0x33), first);
    // A newcomer that sorts first takes the next number, not one shown already.
    file("long name a.ans", "a");
    EXPECT_EQ(names(search("*.*", 0x33)), (std::vector<std::string>{"LONGNA~1.ANS", "LONGNA~2.ANS", "LONGNA~3.ANS"}));
    EXPECT_EQ(stream_text_of("LONGNA~1.ANS"), "one");
    EXPECT_EQ(stream_text_of("LONGNA~3.ANS"), "a");
    // The name of an entry that went is never handed to another one.
    fs::remove(dir / "long name one.ans");
    file("long name b.ans", "b");
    EXPECT_EQ(stream_text_of("LONGNA~1.ANS"), "<no stream>");
    EXPECT_EQ(stream_text_of("LONGNA~4.ANS"), "b");
    // The dangerous case: if the retired name had passed to the newcomer, this call would delete
    // "long name b.ans".
    EXPECT_EQ(pc::unlink("LONGNA~1.ANS"), -1);
    EXPECT_TRUE(fs::exists(dir / "long name b.ans"));
    // A new session names the directory afresh, in byte order.
    pc::reset_dos();
    // The reset also drops the mounts, so the drive has to be mounted again before its paths
    // resolve. Numbering then starts over with the three files left: a, b, two.
    ASSERT_TRUE(pc::mount_drive('D', dir.path()));
    pc::setdisk(3);
    EXPECT_EQ(stream_text_of("D:\\LONGNA~1.ANS"), "a");
    EXPECT_EQ(stream_text_of("D:\\LONGNA~2.ANS"), "b");
    EXPECT_EQ(stream_text_of("D:\\LONGNA~3.ANS"), "two");
}

// The position of a search belongs to its own `ffblk`: advancing `x` to A2 must leave `y` at A1.
// The number of searches kept open is limited, so programs that stop calling `findnext` halfway do
// not pile them up.
TEST_F(DosSearch, SearchesRunSideBySideAndAbandonedOnesExpire) {
    for (const char* n : {"a1", "a2", "a3"}) file(n);
    pc::ffblk x, y;
    ASSERT_EQ(pc::findfirst("*.*", &x, 0), 0);
    ASSERT_EQ(pc::findfirst("*.*", &y, 0), 0);
    EXPECT_EQ(pc::findnext(&x), 0);
    EXPECT_STREQ(x.ff_name, "A2");
    EXPECT_STREQ(y.ff_name, "A1");
    EXPECT_EQ(pc::findnext(&y), 0);
    EXPECT_STREQ(y.ff_name, "A2");
    for (int i = 0; i < 100; ++i) {
        pc::ffblk abandoned;
        ASSERT_EQ(pc::findfirst("*.*", &abandoned, 0), 0);
    }
    // A3 was still to come for `x`, so a live search would have returned 0 here; the hundred
    // abandoned ones have pushed it out. New searches go on working, as the next line checks.
    EXPECT_NE(pc::findnext(&x), 0);
    EXPECT_EQ(names(search("*.*", 0)), (std::vector<std::string>{"A1", "A2", "A3"}));
    // No `findfirst` has filled this block, so it belongs to no search and must be refused.
    pc::ffblk never_started;
    EXPECT_NE(pc::findnext(&never_started), 0);
    EXPECT_NE(pc::findnext(nullptr), 0);
    EXPECT_NE(pc::findfirst("*.*", nullptr, 0), 0);
}

TEST_F(DosSearch, EntryThatVanishesAfterTheSearchFailsToOpen) {
    file("gone.ans");
    ASSERT_EQ(names(search("*.*", 0x33)), (std::vector<std::string>{"GONE.ANS"}));
    fs::remove(dir / "gone.ans");
    EXPECT_EQ(pc::fopen("GONE.ANS", "r"), nullptr);
    uint16_t h = 0;
    EXPECT_FALSE(pc::dos_open("GONE.ANS", &h));
    EXPECT_EQ(pc::unlink("GONE.ANS"), -1);
    // The failed opens above must not leave a handle allocated.
    EXPECT_EQ(pc::open_handle_count(), 0);
}

TEST_F(DosSearch, UnreadableDirectoryGivesOnlyItsDots) {
    if (::geteuid() == 0) GTEST_SKIP() << "a privileged user reads every directory";
    folder("locked");
    file("locked/a.ans");
    mode("locked", 0111);
    ASSERT_EQ(pc::chdir("LOCKED"), 0);
    EXPECT_EQ(names(search("*.*", 0x33)), (std::vector<std::string>{".", ".."}));
    EXPECT_EQ(pc::chdir(".."), 0);
}

// A current directory removed behind the program gives way to its nearest directory that still
// exists, so a search always has a way out; a name it held names nothing any more.
TEST_F(DosSearch, CurrentDirectoryRemovedMeanwhileFallsBackToItsNearestParent) {
    // One case: which host directories go while the program sits in D:\A\B, and what the drive
    // must show afterwards.
    struct removal_case {
        std::vector<const char*> removed;  // host directories, deepest first
        std::vector<std::string> listed;
        const char* cwd;
    };
    const removal_case cases[] = {
        {{"a/b"}, {".", "..", "B.ANS", "KEEP.ANS"}, "D:\\A"},
        {{"a/b", "a"}, {"A.ANS", "B.ANS"}, "D:\\"},
    };
    // A B.ANS exists at all three levels, so a name resolved in the fallback directory by mistake
    // would find, and delete, a real file. The tree is rebuilt for each case and cleared at the
    // end of the loop, since the cases remove different parts of it.
    for (const auto& c : cases) {
        folder("a/b");
        file("a/b/b.ans", "gone");
        file("a/b.ans", "stays");
        file("a/keep.ans");
        file("a.ans");
        file("b.ans");
        ASSERT_EQ(pc::chdir("\\A\\B"), 0);
        ASSERT_EQ(names(search("*.*", 0x33)), (std::vector<std::string>{".", "..", "B.ANS"}));
        for (const char* gone : c.removed) fs::remove_all(dir / gone);
        EXPECT_EQ(pc::unlink("B.ANS"), -1);  // the name the list showed is gone with its directory
        EXPECT_EQ(pc::fopen("B.ANS", "r"), nullptr);
        // With one directory removed, `a` survives and its b.ans must too; with two, it went along
        // with `a`, not through the `unlink` above.
        EXPECT_EQ(fs::exists(dir / "a/b.ans"), c.removed.size() == 1);
        EXPECT_TRUE(fs::exists(dir / "b.ans"));
        EXPECT_EQ(names(search("*.*", 0x33)), c.listed) << c.cwd;
        EXPECT_EQ(cwd(), c.cwd);
        // Changing to "." must settle on the fallback directory and not fail because the old one
        // is gone.
        EXPECT_EQ(pc::chdir("."), 0);
        EXPECT_EQ(cwd(), c.cwd);
        fs::remove_all(dir / "a");
        fs::remove(dir / "a.ans");
        fs::remove(dir / "b.ans");
    }
    // ".." leaves the directory the program was in, not its fallback.
    folder("a/b");
    ASSERT_EQ(pc::chdir("\\A\\B"), 0);
    fs::remove(dir / "a/b");
    EXPECT_EQ(pc::chdir(".."), 0);
    EXPECT_EQ(cwd(), "D:\\A");
}

class DosDirectories : public DosDrive {
protected:
    // The base version must run first: it resets the DOS state and mounts the drive that the tests
    // here use. The long directory name gives them a generated name, LONGDI~1, to work with.
    void SetUp() override {
        DosDrive::SetUp();
        folder("art/new");
        folder("art/old");
        folder("Long Directory");
        file("file.ans");
        file("Long Directory/x.ans");
    }
};

// The steps form one chain: each starts where the one before ended, so their order matters. A
// failed step must leave the directory as it was. "\FILE.ANS\.." shows that ".." is not merely
// cancelled as text: that would give the root, but a file is no directory to pass through.
// "\ART\..\.." fails for climbing above the root.
TEST_F(DosDirectories, ChdirFollowsDosPathRules) {
    struct step {
        const char* path;
        int result;
        const char* cwd_after;
    };
    const step steps[] = {
        {"ART", 0, "D:\\ART"},
        {"new", 0, "D:\\ART\\NEW"},
        {"..", 0, "D:\\ART"},
        {".", 0, "D:\\ART"},
        {"\\", 0, "D:\\"},
        {"..", -1, "D:\\"},  // no parent above a root
        {"/art/new", 0, "D:\\ART\\NEW"},
        {"..\\OLD", 0, "D:\\ART\\OLD"},
        {"\\ART\\NEW\\..\\.\\OLD", 0, "D:\\ART\\OLD"},
        {"\\FILE.ANS", -1, "D:\\ART\\OLD"},
        {"\\FILE.ANS\\..", -1, "D:\\ART\\OLD"},
        {"NOPE", -1, "D:\\ART\\OLD"},
        {"\\ART\\..\\..", -1, "D:\\ART\\OLD"},
        {"D:\\LONGDI~1", 0, "D:\\LONGDI~1"},
        {"D:..", 0, "D:\\"},
        {"\\longdi~1\\", 0, "D:\\LONGDI~1"},
        {"\\LONG DIRECTORY", -1, "D:\\LONGDI~1"},  // host names are not DOS names
        {"Z:\\", -1, "D:\\LONGDI~1"},
        {"", -1, "D:\\LONGDI~1"},
        {"D:", -1, "D:\\LONGDI~1"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(pc::chdir(s.path), s.result) << s.path;
        EXPECT_EQ(cwd(), s.cwd_after) << "after " << s.path;
    }
    EXPECT_EQ(pc::chdir(nullptr), -1);
}

TEST_F(DosDirectories, EachDriveKeepsItsOwnDirectory) {
    testing_support::temp_dir other;
    fs::create_directory(other / "pics");
    ASSERT_TRUE(pc::mount_drive('e', other.path()));
    ASSERT_EQ(pc::chdir("ART"), 0);
    EXPECT_EQ(pc::chdir("E:PICS"), 0);  // another drive's directory; the current drive stays
    EXPECT_EQ(pc::getdisk(), 3);
    EXPECT_EQ(cwd(), "D:\\ART");
    // Drives count from A: as 0, so 4 is E:. The result is 26 whether or not the switch worked;
    // only `getdisk` tells, which is why the loop below checks both.
    EXPECT_EQ(pc::setdisk(4), 26);
    EXPECT_EQ(cwd(), "E:\\PICS");
    pc::setdisk(3);
    EXPECT_EQ(cwd(), "D:\\ART");
    // 25 is Z:, a valid number with nothing mounted; the others lie outside 0 to 25. None of them
    // may move the current drive.
    for (int missing : {25, -1, 26, 1000}) {
        EXPECT_EQ(pc::setdisk(missing), 26);
        EXPECT_EQ(pc::getdisk(), 3) << "after setdisk(" << missing << ")";
    }
    // An unmounted drive is gone; when it was current, C: is.
    pc::setdisk(4);
    pc::unmount_drive('e');
    EXPECT_EQ(pc::getdisk(), 2);
    EXPECT_EQ(pc::chdir("E:\\PICS"), -1);
    EXPECT_EQ(pc::setdisk(4), 26);
    EXPECT_EQ(pc::getdisk(), 2);
}

TEST_F(DosDirectories, GetcwdNeverWritesPastItsBuffer) {
    ASSERT_EQ(pc::chdir("ART\\NEW"), 0);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(pc::getcwd(buffer, 10), nullptr);  // "D:\ART\NEW" needs 11 bytes with its NUL
    // Compares the whole buffer, so a refused call must not have written even a truncated path.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'x'));
    EXPECT_EQ(pc::getcwd(buffer, 0), nullptr);
    EXPECT_EQ(pc::getcwd(buffer, -5), nullptr);
    EXPECT_EQ(pc::getcwd(nullptr, 80), nullptr);
    EXPECT_EQ(pc::getcwd(buffer, 11), buffer);
    EXPECT_STREQ(buffer, "D:\\ART\\NEW");
    // The call was given 11 bytes, indexes 0 to 10; index 11 is the first one it must not touch.
    EXPECT_EQ(buffer[11], 'x');
    ASSERT_EQ(pc::chdir("\\"), 0);
    // An exact fit again: three characters and the NUL.
    EXPECT_EQ(pc::getcwd(buffer, 4), buffer);
    EXPECT_STREQ(buffer, "D:\\");
}

TEST_F(DosDirectories, LinksCountOnlyWhileTheyStayOnTheDrive) {
    fs::create_directory_symlink("art", dir / "inside");
    testing_support::temp_dir elsewhere;
    testing_support::write_file(elsewhere / "f.txt", "far");
    fs::create_directory_symlink(elsewhere.path(), dir / "outside");
    // Leads from the drive's root to the host directory above it, so following it would leave the
    // drive.
    fs::create_directory_symlink("..", dir / "up");
    EXPECT_EQ(pc::chdir("INSIDE"), 0);
    // The current directory keeps the link's own name, while the search after it lists the
    // contents of the target.
    EXPECT_EQ(cwd(), "D:\\INSIDE");
    EXPECT_EQ(names(DosDrive::search("*.*", 0x33)), (std::vector<std::string>{".", "..", "NEW", "OLD"}));
    EXPECT_EQ(pc::chdir(".."), 0);
    EXPECT_EQ(cwd(), "D:\\");
    EXPECT_EQ(pc::chdir("OUTSIDE"), -1);
    EXPECT_EQ(pc::chdir("UP"), -1);
    EXPECT_EQ(pc::fopen("OUTSIDE\\F.TXT", "r"), nullptr);
    EXPECT_EQ(pc::host_path_of("D:\\UP\\TMP"), fs::path());
}

TEST_F(DosDirectories, HostAndDosPathsConvertBothWays) {
    // Both sides are made canonical before comparing, because the temporary directory may itself
    // be reached through a link and one file can be spelled in several ways.
    const fs::path x = fs::canonical(dir / "Long Directory" / "x.ans");
    EXPECT_EQ(pc::dos_path_of(x), "D:\\LONGDI~1\\X.ANS");
    EXPECT_EQ(fs::canonical(pc::host_path_of("D:\\LONGDI~1\\X.ANS")), x);
    EXPECT_EQ(fs::canonical(pc::host_path_of("d:/longdi~1/x.ans")), x);
    EXPECT_EQ(pc::dos_path_of(dir.path()), "D:\\");
    EXPECT_EQ(pc::dos_path_of(dir / "nope.ans"), "");
    EXPECT_EQ(pc::host_path_of("D:\\NOPE.ANS"), fs::path());
    EXPECT_EQ(pc::host_path_of("Q:\\"), fs::path());
    // The deepest drive that holds the path shows it.
    ASSERT_TRUE(pc::mount_drive('E', dir / "art"));
    EXPECT_EQ(pc::dos_path_of(dir / "art" / "new"), "E:\\NEW");
    // Outside every other drive, C: (the host's root) still shows it.
    const fs::path parent = fs::canonical(dir.path().parent_path());
    const std::string on_c = pc::dos_path_of(parent);
    ASSERT_EQ(on_c.substr(0, 3), "C:\\");
    // Only the round trip is checked, since the DOS names on C: depend on the host's own
    // directories.
    EXPECT_EQ(fs::canonical(pc::host_path_of(on_c.c_str())), parent);
}

TEST_F(DosDirectories, ResetStartsOnCInTheHostsDirectory) {
    // `SetUp` left D: current, so finding C: afterwards is the work of the reset.
    pc::reset_dos();
    EXPECT_EQ(pc::getdisk(), 2);
    const std::string here = cwd();
    ASSERT_EQ(here.substr(0, 3), "C:\\");
    EXPECT_EQ(fs::canonical(pc::host_path_of(here.c_str())), fs::canonical(fs::current_path()));
    EXPECT_EQ(pc::setdisk(3), 26);
    EXPECT_EQ(pc::getdisk(), 2);  // D: went with the reset
}

// A regular file, a missing path and a drive that is not a letter are each refused, and a refused
// mount leaves no F: behind.
TEST_F(DosDirectories, MountNeedsADirectory) {
    EXPECT_FALSE(pc::mount_drive('F', dir / "file.ans"));
    EXPECT_FALSE(pc::mount_drive('F', dir / "missing"));
    EXPECT_FALSE(pc::mount_drive('1', dir.path()));
    EXPECT_EQ(pc::chdir("F:\\"), -1);
}

TEST_F(DosDirectories, OverlongPathsFailCleanly) {
    const std::string long_name(100000, 'A');
    std::string deep;
    // Each round enters ART and leaves it again, 7 characters at a time, so `deep` is 35004
    // characters long and still amounts to a plain "NOPE" in the root. It tests the length of a
    // whole path, `long_name` that of a single component.
    for (int i = 0; i < 5000; ++i) deep += "ART\\..\\";
    deep += "NOPE";
    for (const std::string& p : {long_name, deep, "\\" + long_name + "\\X"}) {
        EXPECT_EQ(pc::chdir(p.c_str()), -1);
        EXPECT_EQ(pc::fopen(p.c_str(), "r"), nullptr);
        EXPECT_EQ(pc::unlink(p.c_str()), -1);
        EXPECT_EQ(pc::host_path_of(p.c_str()), fs::path());
    }
    EXPECT_EQ(cwd(), "D:\\");
}

class DosUnlink : public DosDrive {};

// Deletion follows the DOS rule on top of the host's: POSIX lets a read-only file be removed if
// its directory is writable, but RO.TXT must stay. A link on the drive to a regular file can be
// deleted, and only the link goes.
TEST_F(DosUnlink, RemovesOnlyWritableRegularFiles) {
    file("plain.txt");
    file("ro.txt");
    mode("ro.txt", 0444);
    folder("folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    file("target.txt");
    fs::create_symlink("target.txt", dir / "link.txt");
    folder("rodir");
    file("rodir/f.txt");
    mode("rodir", 0555);
    struct unlink_case {
        const char* path;
        int result;
        const char* host;  // the host entry, gone after a success and kept after a failure
    };
    const unlink_case cases[] = {
        {"PLAIN.TXT", 0, "plain.txt"},       {"RO.TXT", -1, "ro.txt"}, {"FOLDER", -1, "folder"}, {"PIPE", -1, "pipe"},
        {"RODIR\\F.TXT", -1, "rodir/f.txt"},  // its directory cannot be written
        {"LINK.TXT", 0, "link.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::unlink(c.path), c.result) << c.path;
        std::error_code ec;
        // `symlink_status` looks at the entry itself. A check that follows links would look at the
        // target instead of at link.txt.
        EXPECT_EQ(fs::exists(fs::symlink_status(dir / c.host, ec)), c.result != 0) << c.path;
    }
    EXPECT_EQ(pc::unlink("NOPE.TXT"), -1);
    EXPECT_TRUE(fs::exists(dir / "target.txt"));  // the link went, not what it pointed to
    const char* const refused[] = {"\\", "..", ".", nullptr};
    for (const char* p : refused) EXPECT_EQ(pc::unlink(p), -1);
}

// Both names want A.ANS, so they are numbered in byte order ('A' is 0x41, 'a' is 0x61) and neither
// keeps the plain name. After a.ans goes, the survivor stays A~1.ANS and does not turn back into
// A.ANS.
TEST_F(DosUnlink, GeneratedNameRemovesExactlyItsEntry) {
    file("A.ANS", "upper");
    file("a.ans", "lower");
    EXPECT_EQ(pc::unlink("A.ANS"), -1);
    EXPECT_EQ(pc::unlink("a~2.ans"), 0);
    EXPECT_TRUE(fs::exists(dir / "A.ANS"));
    EXPECT_FALSE(fs::exists(dir / "a.ans"));
    EXPECT_EQ(names(search("*.*", 0)), (std::vector<std::string>{"A~1.ANS"}));  // as shown so far
}

// In a sticky directory an ordinary user may delete only files they own, unless they own the
// directory. The test runs as root, whom the host would not stop, so the refusal shows that
// `unlink` applies the rule itself.
TEST_F(DosUnlink, StickyDirectoryProtectsOtherUsersFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged user to hand files to another";
    const uid_t stranger = 12345;
    folder("shared");
    file("shared/theirs.txt");
    ASSERT_EQ(::chown((dir / "shared").c_str(), stranger, stranger), 0);
    ASSERT_EQ(::chown((dir / "shared/theirs.txt").c_str(), stranger, stranger), 0);
    mode("shared", 01777);
    // Everyone may write the file, which leaves the sticky bit as the only reason for the first
    // refusal; clearing it below lets the same call succeed.
    mode("shared/theirs.txt", 0666);
    EXPECT_EQ(pc::unlink("SHARED\\THEIRS.TXT"), -1);
    EXPECT_TRUE(fs::exists(dir / "shared/theirs.txt"));
    mode("shared", 0777);
    EXPECT_EQ(pc::unlink("SHARED\\THEIRS.TXT"), 0);
}

// Owner and group are both foreign, so the last octal digit decides: 4 in 0664 has no write bit
// and adds 0x01 to the attributes (0x21), 6 in 0666 has it (0x20). Root could write the file
// either way, but its privilege must not count.
TEST_F(DosUnlink, ForeignFileIsReadOnlyByItsOtherBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a privileged user to hand files to another";
    file("theirs.txt");
    ASSERT_EQ(::chown((dir / "theirs.txt").c_str(), 12345, 12345), 0);
    mode("theirs.txt", 0664);
    EXPECT_EQ(search("THEIRS.TXT", 0), (std::vector<hit>{{"THEIRS.TXT", 0x21, 1}}));
    EXPECT_EQ(pc::unlink("THEIRS.TXT"), -1);
    mode("theirs.txt", 0666);
    EXPECT_EQ(search("THEIRS.TXT", 0), (std::vector<hit>{{"THEIRS.TXT", 0x20, 1}}));
}

}  // namespace

namespace {

class DosEnter : public DosDrive {};

TEST_F(DosEnter, DirectoryTheUserMayNotOpenCannotBeEntered) {
    folder("OPEN");
    folder("SHUT");
    folder("NOLIST");
    mode("SHUT", 0);
    mode("NOLIST", 0311);  // may be passed through but not listed
    EXPECT_EQ(pc::chdir("SHUT"), -1);
    EXPECT_EQ(pc::chdir("NOLIST"), -1);
    // This local hides the `cwd()` helper above, so `getcwd` is called directly.
    char cwd[80];
    ASSERT_NE(pc::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, "D:\\");
    EXPECT_EQ(pc::chdir("OPEN"), 0);
    mode("SHUT", 0755);
}

}  // namespace

namespace {

class DosListingKept : public DosDrive {
protected:
    // The platform keeps a listing once the directory's change times are over a second behind
    // the real-time clock (file system times are coarse); wait for exactly that, not a fixed time.
    bool settle(const std::filesystem::path& d) {
        // Measured on the steady clock, so a change of the real-time clock cannot stretch or cut
        // the wait. A directory that never settles returns false and fails the test instead of
        // hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            struct stat st {};
            timespec now{};
            if (::stat(d.c_str(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
            // Only whole seconds are compared, so a difference of 1 may be a tiny gap: 10.9 to
            // 11.0 is a tenth of a second. A difference of 2 or more guarantees over one second,
            // as from 10.9 to 12.0. Both times must have aged.
            if (now.tv_sec - st.st_mtim.tv_sec > 1 && now.tv_sec - st.st_ctim.tv_sec > 1) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
};

// A directory that has not changed for a while is listed once and its listing kept; any change
// to it afterwards must still be seen at once.
TEST_F(DosListingKept, ChangesToASettledDirectoryAreSeenAtOnce) {
    folder("ART");
    file("ART/one.ans");
    file("ART/A long name.ans");
    // Must come before the first search; otherwise the listing might not be kept and the test
    // would pass without exercising it.
    ASSERT_TRUE(settle(dir / "ART"));
    ASSERT_EQ(pc::chdir("ART"), 0);
    EXPECT_EQ(names(search("*.*", 0x33)), (std::vector<std::string>{".", "..", "ALONGN~1.ANS", "ONE.ANS"}));
    pc::stream* s = pc::fopen("ONE.ANS", "r");  // resolved through the kept listing
    ASSERT_NE(s, nullptr);
    pc::fclose(s);

    // One entry added and one removed, so a stale listing would show in both directions.
    // ALONGN~1.ANS must keep its name when the directory is listed again.
    file("ART/two.ans");
    std::filesystem::remove(dir / "ART" / "one.ans");
    EXPECT_EQ(names(search("*.*", 0x33)), (std::vector<std::string>{".", "..", "ALONGN~1.ANS", "TWO.ANS"}));
    EXPECT_EQ(pc::fopen("ONE.ANS", "r"), nullptr);
    s = pc::fopen("TWO.ANS", "r");
    EXPECT_NE(s, nullptr);
    if (s) pc::fclose(s);
    // Changing a file's mode does not touch the times of its directory, so a kept listing still
    // looks current. Attributes stored with it would miss the new read-only bit.
    mode("ART/two.ans", 0444);  // an entry's attributes are read afresh, the listing kept or not
    auto hits = search("TWO.ANS", 0x33);
    // Stops the test here if the search found nothing, since the next line reads the first hit.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].attrib & pc::fa::read_only, pc::fa::read_only);
}

}  // namespace
