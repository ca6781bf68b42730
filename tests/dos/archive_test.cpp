// Archives as read-only folders: listing, names, reading, nesting, leaving, bad and hostile
// archives, and the two settings; every archive is written by the test with libarchive's writer.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dos/archive.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"
#include "support/archive_writer.h"
#include "tests/dos/drive_fixture.h"

namespace {

namespace fs = std::filesystem;
using testing_support::archive_bytes;
using testing_support::archive_form;
using testing_support::archive_item;
using testing_support::archive_kind;

// As in DOS, a search finds hidden, system and directory entries only when its mask asks for them,
// so a full listing needs all these bits.
constexpr int everything = pc::fa::read_only | pc::fa::hidden | pc::fa::system | pc::fa::directory | pc::fa::archive;
constexpr int ro_dir = pc::fa::directory | pc::fa::read_only;
constexpr int ro_file = pc::fa::archive | pc::fa::read_only;

std::string cwd() {
    char buffer[256];
    return pc::getcwd(buffer, sizeof buffer) ? buffer : "<none>";
}

// Every byte through a DOS handle, or "<no handle>".
std::string bytes_of(const char* dos_path) {
    uint16_t h = 0;
    if (!pc::dos_open(dos_path, &h)) return "<no handle>";
    std::string out;
    // dos_read counts in 16 bits, so the buffer has to stay below 65536 bytes.
    std::vector<char> buffer(49152);
    // Starting got at 1 only lets the loop begin; a read that gives 0 bytes is the end. A read
    // that fails also ends it, and what came before is returned.
    for (uint16_t got = 1; got > 0;) {
        if (!pc::dos_read(h, buffer.data(), static_cast<uint16_t>(buffer.size()), &got)) break;
        out.append(buffer.data(), got);
    }
    pc::dos_close(h);
    return out;
}

// The count includes ".", ".." and the descriptor opendir itself uses. These are the same in each
// call, so two counts can be compared but one alone is not the number of open files.
int open_descriptors() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (d && ::readdir(d)) ++n;
    if (d) ::closedir(d);
    return n;
}

// It has to stand before pack, which copies it: globals of one source file are initialised in the
// order they are defined.
const std::string inner_zip = archive_bytes({{"DEEP.ANS", "deep\r\n"}, {"LOWER/", "", true}, {"LOWER/L.TXT", "l"}});

// A pack as they come: art, a folder with a folder, a nested archive, long and odd names.
const std::string pack = archive_bytes({
    {"HELLO.ANS", "\x1b[1mhi\r\nthere\r\n\x1a ignored"},
    {"readme.nfo", "info"},
    {"a long name.ans", "long"},
    {"ART/", "", true},
    {"ART/NEW/", "", true},
    {"ART/NEW/N.ANS", "new"},
    {"IMPLIED/BY/PATH.TXT", "implied"},
    {"INNER.ZIP", inner_zip},
    {".hidden", "h"},
});

// Every case as a small archive is read (whole, from memory) and as a larger one is (from its file).
class DosArchive : public DosDrive, public ::testing::WithParamInterface<int64_t> {
protected:
    void SetUp() override {
        DosDrive::SetUp();
        // Set after the base class has prepared the drive, so the parameter is what holds when the
        // test body starts. At 0 even the smallest pack is read from its file.
        pc::dos::set_whole_archive_limit(GetParam());
    }
};
// For tests that need one certain way of reading, or that change the limit on their way, and so do
// not run once for each parameter.
class DosSmallArchive : public DosDrive {};

TEST_P(DosArchive, APackIsAReadOnlyFolderUnderItsName) {
    file("pack.zip", pack);
    file("plain.ans", "x");
    // The pack is listed as a directory of size 0, while the plain file keeps its one byte and its
    // ordinary attribute.
    EXPECT_EQ(search("*.*", everything),
              (std::vector<hit>{{"PACK.ZIP", ro_dir, 0}, {"PLAIN.ANS", pc::fa::archive, 1}}));
    // A search for files alone leaves it out, as it leaves out directories.
    EXPECT_EQ(names(search("*.*", pc::fa::archive)), std::vector<std::string>{"PLAIN.ANS"});
}

TEST_P(DosArchive, InsideAreEntriesFoldersAndNestedArchivesWithDots) {
    file("pack.zip", pack);
    ASSERT_EQ(pc::chdir("PACK.ZIP"), 0);
    EXPECT_EQ(cwd(), "D:\\PACK.ZIP");
    // "a long name.ans" loses its spaces and is cut to six letters and ~1. ".hidden" loses its dot
    // and gets the hidden attribute instead. IMPLIED has no header of its own and exists only
    // through the path of the file below it. HELLO.ANS has its raw size: 6 bytes to "hi", 2 for
    // the line end, 5 for "there", 2 more, 1Ah, and 8 after it make 24.
    EXPECT_EQ(search("*.*", everything), (std::vector<hit>{
                                             {".", pc::fa::directory, 0},
                                             {"..", pc::fa::directory, 0},
                                             {"ALONGN~1.ANS", ro_file, 4},
                                             {"ART", ro_dir, 0},
                                             {"HELLO.ANS", ro_file, 24},
                                             {"HIDDEN~1", ro_file | pc::fa::hidden, 1},
                                             {"IMPLIED", ro_dir, 0},
                                             {"INNER.ZIP", ro_dir, 0},
                                             {"README.NFO", ro_file, 4},
                                         }));
    EXPECT_EQ(names(search("*.ANS", pc::fa::archive)), (std::vector<std::string>{"ALONGN~1.ANS", "HELLO.ANS"}));
}

TEST_P(DosArchive, EntriesReadThroughStreamsAndHandles) {
    file("pack.zip", pack);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"D:\\PACK.ZIP\\HELLO.ANS", "\x1b[1mhi\nthere\n"},  // text mode: CR dropped, 1Ah ends
        {"d:\\pack.zip\\readme.nfo", "info"},
        {"D:\\PACK.ZIP\\ALONGN~1.ANS", "long"},
        {"D:\\PACK.ZIP\\ART\\NEW\\N.ANS", "new"},
        {"D:\\PACK.ZIP\\IMPLIED\\BY\\PATH.TXT", "implied"},
        {"D:\\PACK.ZIP\\INNER.ZIP\\DEEP.ANS", "deep\n"},
        {"D:\\PACK.ZIP\\INNER.ZIP\\LOWER\\L.TXT", "l"},
        {"D:\\PACK.ZIP\\ART\\..\\HELLO.ANS", "\x1b[1mhi\nthere\n"},
    };
    for (const auto& [path, text] : cases) EXPECT_EQ(stream_text_of(path), text) << path;
    // A handle gives the entry's bytes untouched: the carriage returns, the 1Ah and what follows
    // it are all there, unlike in the stream above.
    EXPECT_EQ(bytes_of("D:\\PACK.ZIP\\HELLO.ANS"), "\x1b[1mhi\r\nthere\r\n\x1a ignored");
    EXPECT_EQ(bytes_of("D:\\PACK.ZIP\\INNER.ZIP\\DEEP.ANS"), "deep\r\n");
    // A folder, the archive itself and a name it does not hold open nothing.
    for (const char* path :
         {"D:\\PACK.ZIP", "D:\\PACK.ZIP\\ART", "D:\\PACK.ZIP\\INNER.ZIP", "D:\\PACK.ZIP\\NONE.ANS"}) {
        // The marks tell a refused open from an entry that opens and is empty, which would give
        // "".
        EXPECT_EQ(stream_text_of(path), "<no stream>") << path;
        EXPECT_EQ(bytes_of(path), "<no handle>") << path;
    }
    // fgets gives the lines as from a host file.
    pc::stream* s = pc::fopen("D:\\PACK.ZIP\\HELLO.ANS", "r");
    ASSERT_NE(s, nullptr);
    char line[200];
    ASSERT_NE(pc::fgets(line, sizeof line, s), nullptr);
    EXPECT_STREQ(line, "\x1b[1mhi\n");
    pc::fclose(s);
    // Covers the refused opens as well: a handle taken before the refusal and not given back would
    // be counted here.
    EXPECT_EQ(pc::open_handle_count(), 0);
}

TEST_P(DosArchive, AnEmptyEntryReadsAsNothing) {
    // An empty entry must open and give no bytes, which is not the same as failing to open. The
    // full entry behind it shows that the empty one does not disturb the next.
    file("pack.zip", archive_bytes({{"EMPTY.TXT", ""}, {"FULL.TXT", "full"}}));
    EXPECT_EQ(stream_text_of("PACK.ZIP\\EMPTY.TXT"), "");
    EXPECT_EQ(bytes_of("PACK.ZIP\\EMPTY.TXT"), "");
    EXPECT_EQ(bytes_of("PACK.ZIP\\FULL.TXT"), "full");
    EXPECT_EQ(pc::open_handle_count(), 0);
}

TEST_P(DosArchive, AnEntryOpenedAgainReadsWholeOnItsOwnAndAsTheArchiveNowHasIt) {
    file("pack.zip", pack);
    ASSERT_EQ(pc::chdir("PACK.ZIP"), 0);
    // A second open while the first is part read starts at the start, and moves the first not at all.
    uint16_t first = 0;
    ASSERT_TRUE(pc::dos_open("HELLO.ANS", &first));
    char head[4] = {};
    uint16_t got = 0;
    // Leaves the first handle at offset 3 of 24, so any position it shared with the opens below
    // would show in what it reads next.
    ASSERT_TRUE(pc::dos_read(first, head, 3, &got));
    EXPECT_EQ(std::string(head, got), "\x1b[1");
    EXPECT_EQ(bytes_of("HELLO.ANS"), "\x1b[1mhi\r\nthere\r\n\x1a ignored");
    EXPECT_EQ(stream_text_of("HELLO.ANS"), "\x1b[1mhi\nthere\n");
    std::string rest(64, '\0');
    ASSERT_TRUE(pc::dos_read(first, rest.data(), static_cast<uint16_t>(rest.size()), &got));
    // The other 21 bytes, from offset 3 on. rest is longer than that, so got marks where they end.
    EXPECT_EQ(rest.substr(0, got), "mhi\r\nthere\r\n\x1a ignored");
    pc::dos_close(first);
    // The archive rewritten in place under the open folder: its entry is read as it is now.
    file("pack.zip", archive_bytes({{"HELLO.ANS", "changed, and longer than before"}}));
    // There was no chdir since the rewrite: the program is still in the folder it entered before,
    // and the open alone has to notice that the file has changed.
    EXPECT_EQ(bytes_of("HELLO.ANS"), "changed, and longer than before");
    EXPECT_EQ(pc::open_handle_count(), 0);
}

TEST_F(DosSmallArchive, RewrittenToTheSameSizeIsReadAsItIsNow) {
    // Two packs of one size: the file's times may not tell them apart (the clock that stamps them
    // is coarse, and the old modification time is put back), only their bytes do.
    const std::string one = archive_bytes({{"ONE.ANS", "first"}});
    const std::string two = archive_bytes({{"TWO.ANS", "other"}});
    // The test rests on this: with different sizes, the size alone would give the change away.
    ASSERT_EQ(one.size(), two.size());
    // Writes the new bytes, then puts back the access and modification times read before. An
    // ASSERT that fails in here leaves only the lambda, not the test.
    const auto rewrite = [&](const std::string& bytes) {
        struct stat before {};
        ASSERT_EQ(::stat((dir / "pack.zip").c_str(), &before), 0);
        file("pack.zip", bytes);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "pack.zip").c_str(), times, 0), 0);
    };
    file("pack.zip", one);
    // The search makes the drive look into the first pack, so anything it remembers of that pack
    // is out of date after the rewrite.
    EXPECT_EQ(search("PACK.ZIP", everything), (std::vector<hit>{{"PACK.ZIP", ro_dir, 0}}));  // recognised
    rewrite(two);
    ASSERT_EQ(pc::chdir("PACK.ZIP"), 0);
    EXPECT_EQ(names(search("*.*", pc::fa::archive)), std::vector<std::string>{"TWO.ANS"});
    EXPECT_EQ(bytes_of("TWO.ANS"), "other");
    // Under the open folder too: the entry it lists reads as the archive now has it.
    rewrite(archive_bytes({{"TWO.ANS", "again"}}));
    // "again" is as long as "other", so the entry's size does not tell the two apart either.
    EXPECT_EQ(bytes_of("TWO.ANS"), "again");
    EXPECT_EQ(stream_text_of("TWO.ANS"), "again");
}

// Every byte an opened entry gives, or "<none>".
std::string bytes_from(pc::dos::opened_entry e) {
    // An entry comes either as bytes in memory or as a descriptor. The descriptor belongs to this
    // function, which reads it to the end and closes it; a negative one means the entry did not
    // open.
    if (e.memory) return std::string(e.memory->begin(), e.memory->end());
    if (e.fd < 0) return "<none>";
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(e.fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    ::close(e.fd);
    return out;
}

TEST_F(DosSmallArchive, EntriesReadInOnePassAreWhatEachReadAloneGivesEvenWhenDamaged) {
    std::vector<archive_item> items;
    for (int i = 0; i < 6; ++i) {
        // Each entry has a letter and a length of its own, from 202 bytes for E0 to 552 for E5, so
        // bytes taken from the wrong entry or cut at the wrong place show up.
        items.push_back(
            {"E" + std::to_string(i) + ".TXT", std::string(200 + 70 * i, static_cast<char>('a' + i)) + "\r\n"});
    }
    items.push_back({"D/", "", true});
    items.push_back({"D/IN.ANS", "inside"});
    std::vector<std::string> packs;
    for (const archive_kind kind : {archive_kind::zip, archive_kind::tar_gz, archive_kind::seven_zip}) {
        const std::string whole = archive_bytes(items, {.kind = kind});
        packs.push_back(whole);
        // One copy loses its last third; the copies after it are whole in length, each with a
        // single byte changed, at every seventh offset.
        packs.push_back(whole.substr(0, whole.size() * 2 / 3));
        for (size_t at = 0; at < whole.size(); at += 7) {
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
            packs.push_back(damaged);
        }
    }
    int compared = 0;
    for (size_t i = 0; i < packs.size(); ++i) {
        const std::string name = "P" + std::to_string(i) + ".ZIP";
        file(name, packs[i]);
        pc::dos::location where;
        // Damage can leave a file that is no longer taken for an archive. There is nothing to
        // compare in it, so it is passed over.
        if (!pc::dos::resolve(name.c_str(), where) || !pc::dos::in_archive(where.path)) continue;
        const pc::dos::archive_ref opened = where.path.back().archive;
        ASSERT_TRUE(opened->image) << name;
        // Without the image extract_entry has to read the entry from the file, which gives the
        // second opinion. Both sides use the same listing, so the node numbers match.
        pc::dos::opened_archive alone = *opened;  // the same listing, each entry read from the file alone
        alone.image = nullptr;
        for (uint32_t n = 0; n < opened->nodes.size(); ++n) {
            if (opened->nodes[n].folder) continue;
            EXPECT_EQ(bytes_from(pc::dos::open_entry(*opened, n)),
                      bytes_from({nullptr, pc::dos::extract_entry(alone, n)}))
                << name << " " << opened->nodes[n].name;
            ++compared;
        }
    }
    // Guards against a test that passes because nearly every pack was skipped and nothing was
    // compared.
    EXPECT_GT(compared, 500);  // most damaged packs still list entries
}

TEST_F(DosSmallArchive, EntriesReadOnFromTheOneBeforeAreWhatEachReadAloneGivesEvenWhenDamaged) {
    std::vector<archive_item> items;
    for (int i = 0; i < 8; ++i) {
        items.push_back(
            {"E" + std::to_string(i) + ".TXT", std::string(300 + 90 * i, static_cast<char>('a' + i)) + "\r\n"});
    }
    std::vector<std::string> packs;
    for (const archive_kind kind : {archive_kind::zip, archive_kind::tar_gz, archive_kind::seven_zip}) {
        const std::string whole = archive_bytes(items, {.kind = kind});
        packs.push_back(whole);
        for (size_t at = 0; at < whole.size(); at += 11) {
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ 0x33);
            packs.push_back(damaged);
        }
    }
    // This has to come before the packs are resolved, or they would be read whole and no reader
    // would be kept.
    pc::dos::set_whole_archive_limit(0);  // from the file, where the reader is kept between opens
    int compared = 0;
    for (size_t i = 0; i < packs.size(); ++i) {
        const std::string name = "P" + std::to_string(i) + ".ZIP";
        file(name, packs[i]);
        pc::dos::location where;
        if (!pc::dos::resolve(name.c_str(), where) || !pc::dos::in_archive(where.path)) continue;
        const pc::dos::archive_ref opened = where.path.back().archive;
        std::vector<uint32_t> files;
        for (uint32_t n = 0; n < opened->nodes.size(); ++n)
            if (!opened->nodes[n].folder) files.push_back(n);
        // In the order of the headers, backwards, then every other one: reading on, and starting over.
        std::vector<uint32_t> order = files;
        // Eight entries give the opens 0 to 7, then 7 to 0, then 0, 2, 4, 6: twenty in all. Going
        // forward can read on, with or without a gap; going back, or opening 7 twice at the turn,
        // cannot.
        order.insert(order.end(), files.rbegin(), files.rend());
        for (size_t k = 0; k < files.size(); k += 2) order.push_back(files[k]);
        for (const uint32_t n : order) {
            // Copied anew for each entry, so that no reader is carried over from the entry before
            // and the comparison stays independent of the order.
            const pc::dos::opened_archive alone = *opened;  // a copy keeps no reader: read alone
            EXPECT_EQ(bytes_from(pc::dos::open_entry(*opened, n)),
                      bytes_from({nullptr, pc::dos::extract_entry(alone, n)}))
                << name << " " << opened->nodes[n].name;
            ++compared;
        }
    }
    // As above, a floor on the comparisons, so that skipped packs cannot make the test pass empty.
    EXPECT_GT(compared, 500);
}

TEST_P(DosArchive, EnteringAndLeavingGoesBackToTheListingItCameFrom) {
    folder("packs");
    file("packs/pack.zip", pack);
    ASSERT_EQ(pc::chdir("PACKS"), 0);
    // Each step starts where the one before ended. ".." at the top of a pack goes to the host
    // folder that holds it, and "..\.." from LOWER leaves the inner archive for the outer one in a
    // single call.
    const std::vector<std::pair<const char*, std::string>> steps = {
        {"PACK.ZIP", "D:\\PACKS\\PACK.ZIP"},
        {"ART", "D:\\PACKS\\PACK.ZIP\\ART"},
        {"NEW", "D:\\PACKS\\PACK.ZIP\\ART\\NEW"},
        {"..", "D:\\PACKS\\PACK.ZIP\\ART"},
        {"..", "D:\\PACKS\\PACK.ZIP"},
        {"INNER.ZIP", "D:\\PACKS\\PACK.ZIP\\INNER.ZIP"},
        {"LOWER", "D:\\PACKS\\PACK.ZIP\\INNER.ZIP\\LOWER"},
        {"..\\..", "D:\\PACKS\\PACK.ZIP"},
        {"..", "D:\\PACKS"},
        {"D:\\PACKS\\PACK.ZIP\\INNER.ZIP", "D:\\PACKS\\PACK.ZIP\\INNER.ZIP"},
        {"\\", "D:\\"},
    };
    for (const auto& [to, where] : steps) {
        // Stops at the first step that fails, since the steps after it would start from the wrong
        // folder.
        ASSERT_EQ(pc::chdir(to), 0) << to;
        EXPECT_EQ(cwd(), where) << to;
    }
    for (const char* not_a_folder :
         {"PACKS\\PACK.ZIP\\HELLO.ANS", "PACKS\\PACK.ZIP\\NONE", "PACKS\\PACK.ZIP\\ART\\X"}) {
        EXPECT_EQ(pc::chdir(not_a_folder), -1) << not_a_folder;
    }
    // The refused changes of folder left the current one where it was.
    EXPECT_EQ(cwd(), "D:\\");
}

TEST_P(DosArchive, NamesInCodePage437AndInUtf8BothDecode) {
    // 80h is C-cedilla in CP437; the first pack stores it as that byte, unmarked, as old packers did.
    file("old.zip", archive_bytes({{"\x80"
                                    "A.ANS",
                                    "old"},
                                   {"\x80"
                                    "\x81"
                                    "long name.ans",
                                    "old2"}},
                                  {.utf8_names = false}));
    // The literals are split after the escapes because A is a hex digit: written as one, \x87A
    // would be read as a single, too large escape.
    file("new.zip", archive_bytes({{"\xc3\x87"
                                    "A.ANS",
                                    "new"},
                                   {"\xc3\x87\xc3\xbc"
                                    "long name.ans",
                                    "new2"}}));
    for (const char* pack_name : {"OLD.ZIP", "NEW.ZIP"}) {
        ASSERT_EQ(pc::chdir(pack_name), 0);
        // Letters beyond ASCII are left out of the short name and force a generated one: C-cedilla
        // and "A" give A~1, and "long name" behind two such letters gives LONGNA~1.
        EXPECT_EQ(names(search("*.*", pc::fa::archive)), (std::vector<std::string>{"A~1.ANS", "LONGNA~1.ANS"}))
            << pack_name;
        // The host path has the full name in UTF-8, and it is the same for both packs though their
        // stored bytes differ: 80h in one, C3h 87h in the other.
        EXPECT_EQ(pc::host_path_of("A~1.ANS").filename(),
                  "\xc3\x87"
                  "A.ANS")
            << pack_name;
        EXPECT_EQ(pc::host_path_of("LONGNA~1.ANS").filename(),
                  "\xc3\x87\xc3\xbc"
                  "long name.ans")
            << pack_name;
        ASSERT_EQ(pc::chdir(".."), 0);
    }
    EXPECT_EQ(stream_text_of("OLD.ZIP\\A~1.ANS"), "old");
    EXPECT_EQ(stream_text_of("NEW.ZIP\\LONGNA~1.ANS"), "new2");
}

TEST_P(DosArchive, NamesThatOnlyLookLikeUtf8AreCodePage437) {
    // Each is made of a lead byte and continuation bytes, but no well-formed UTF-8 character: the
    // name is an old packer's CP437 one.
    struct name_case {
        const char* raw;
        const char* cp437_as_utf8;
    };
    const name_case cases[] = {
        {"\xE0\x80\xAF", "\u03B1\u00C7\u00BB"},            // overlong '/' in three bytes: alpha, C-cedilla, >>
        {"\xF0\x80\x80\xAF", "\u2261\u00C7\u00C7\u00BB"},  // overlong '/' in four bytes
        {"\xED\xA0\x80", "\u03C6\u00E1\u00C7"},            // the surrogate D800h
        {"\xF4\x90\x80\x80", "\u2320\u00C9\u00C7\u00C7"},  // past U+10FFFF
        {"\xF5\x80\x80\x80", "\u2321\u00C7\u00C7\u00C7"},  // a lead byte past F4h
    };
    for (const name_case& c : cases) {
        // The offset of the case in the array numbers the packs OLD0.ZIP to OLD4.ZIP, so each case
        // has a file of its own.
        const std::string pack_name = "OLD" + std::to_string(&c - cases) + ".ZIP";
        file(pack_name, archive_bytes({{std::string(c.raw) + "X.ANS", "x"}}, {.utf8_names = false}));
        ASSERT_EQ(pc::chdir(pack_name.c_str()), 0);
        const std::vector<std::string> listed = names(search("*.*", pc::fa::archive));
        // Must hold before listed[0] is used. An entry whose name was refused would leave the list
        // empty.
        ASSERT_EQ(listed.size(), 1u) << c.cp437_as_utf8;
        // Each raw byte has to become one character of its own: E0h 80h AFh gives three, not the
        // slash that a lax decoder would make of them.
        EXPECT_EQ(pc::host_path_of(listed[0].c_str()).filename(), std::string(c.cp437_as_utf8) + "X.ANS");
        ASSERT_EQ(pc::chdir(".."), 0);
    }
}

TEST_P(DosArchive, NamesThatAreNoUtf8UnderTheUtf8FlagAreCountedAndTheRestListed) {
    // libarchive gives no name for these at all, so they cannot be shown: they are counted.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"\xff\xfe", "ff fe"},           {"\xc0\x80", "overlong NUL"},  {"\x80\x81", "continuations"},
        {"\xc3\x41", "cut sequence"},    {"\xed\xa0\x80", "surrogate"}, {"\xe0\x80\x80", "overlong 3"},
        {"\xf5\x80\x80\x80", "past F4"}, {"\xc3\xa9", "fine"},
    };
    std::vector<archive_item> items;
    // The number in front keeps the names apart even when nothing else of them survives, and the
    // content tells which entry was read.
    for (size_t i = 0; i < names.size(); ++i)
        items.push_back({"N" + std::to_string(i) + names[i].first + ".ANS", names[i].second});
    file("flagged.zip", testing_support::zip_flagged_utf8(items));
    const pc::left_out_files left_out = pc::archive_left_out("FLAGGED.ZIP");
    ASSERT_EQ(pc::chdir("FLAGGED.ZIP"), 0);
    // The test does not fix which names are refused, only that none gets lost: those listed and
    // those counted make up the eight entries.
    EXPECT_EQ(left_out.unnamed + search("*.*", pc::fa::archive).size(), names.size());
    EXPECT_GT(left_out.unnamed, 0u);
    EXPECT_EQ(left_out.links, 0u);
    for (const hit& h : search("*.*", pc::fa::archive)) {
        // An entry that is listed must also open with its own content, so the refused headers
        // before it have not shifted the reading.
        const std::string text = stream_text_of(h.name.c_str());
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const auto& n) { return n.second == text; })) << h.name;
    }
    // The last name is well-formed, so it has to be listed whatever happens to the others: N7 and
    // an accented e give N7~1.ANS.
    EXPECT_EQ(stream_text_of("N7~1.ANS"), "fine");
}

TEST_P(DosArchive, NamesThatClashAreAllListedUnderNamesOfTheirOwn) {
    file("clash.zip", archive_bytes({
                          {"DIRX", "a file"},
                          {"DIRX/INNER.ANS", "in the folder"},
                          {"X.ANS", "x as a file"},
                          {"X.ANS/", "", true},
                          {"X.ANS/IN.ANS", "in x"},
                          {"TWICE.ANS", "first copy"},
                          {"TWICE.ANS", "second copy"},
                      }));
    // Each pair here clashes in a different way: a file and a folder known only from a path, a
    // file and a folder with a header, and two files.
    ASSERT_EQ(pc::chdir("CLASH.ZIP"), 0);
    // Same names keep the order of their headers, each with a generated name.
    EXPECT_EQ(search("*.*", everything), (std::vector<hit>{
                                             {".", pc::fa::directory, 0},
                                             {"..", pc::fa::directory, 0},
                                             {"DIRX~1", ro_file, 6},
                                             {"DIRX~2", ro_dir, 0},
                                             {"TWICE~1.ANS", ro_file, 10},
                                             {"TWICE~2.ANS", ro_file, 11},
                                             {"X~1.ANS", ro_file, 11},
                                             {"X~2.ANS", ro_dir, 0},
                                         }));
    // Reading each one shows that a generated name leads to its own entry and not merely to the
    // first with that name. The folders stay usable too, under their new names.
    const std::vector<std::pair<const char*, std::string>> reads = {
        {"DIRX~1", "a file"},        {"DIRX~2\\INNER.ANS", "in the folder"}, {"X~1.ANS", "x as a file"},
        {"X~2.ANS\\IN.ANS", "in x"}, {"TWICE~1.ANS", "first copy"},          {"TWICE~2.ANS", "second copy"},
    };
    for (const auto& [path, text] : reads) EXPECT_EQ(stream_text_of(path), text) << path;
    EXPECT_EQ(pc::archive_left_out("\\CLASH.ZIP").links, 0u);
}

TEST_P(DosArchive, LinksAndDevicesAreLeftOutAndCounted) {
    using testing_support::special_kind;
    file("links.tgz", archive_bytes({{"A.ANS", "a"},
                                     {"LINK.ANS", "A.ANS", false, 0, special_kind::symlink},
                                     {"OUT.ANS", "/etc/passwd", false, 0, special_kind::symlink},
                                     {"HARD.ANS", "A.ANS", false, 0, special_kind::hardlink},
                                     {"DEV", "", false, 0, special_kind::device},
                                     {"FIFO", "", false, 0, special_kind::fifo},
                                     {"./", "", true}},  // the root itself: nothing left out
                                    {.kind = archive_kind::tar_gz}));
    // Two symbolic links, a hard link, a device and a FIFO make five. A link to a file in the same
    // pack is left out like the one that points outside.
    EXPECT_EQ(pc::archive_left_out("LINKS.TGZ").links, 5u);
    EXPECT_EQ(pc::archive_left_out("LINKS.TGZ\\A.ANS").links, 0u);  // a file, no archive
    EXPECT_EQ(pc::archive_left_out(".").links, 0u);                 // no archive at all
    ASSERT_EQ(pc::chdir("LINKS.TGZ"), 0);
    EXPECT_EQ(names(search("*.*", pc::fa::archive)), std::vector<std::string>{"A.ANS"});
}

TEST_P(DosArchive, LhaNamesAreCodePage437) {
    // A DOS packer stored these names as CP437 bytes, which are no Shift-JIS (C-cedilla, u-umlaut;
    // theta), and a name after them.
    file(
        "old.lzh",
        testing_support::lha_bytes(
            {{"PLAIN.ANS", "plain"}, {"\x80\x81.ANS", "cedilla"}, {"\xe9T\xe9.ANS", "theta"}, {"AFTER.ANS", "after"}}));
    ASSERT_EQ(pc::chdir("OLD.LZH"), 0);
    // "T" between two thetas keeps its one ASCII letter, T~1. The name of C-cedilla and u-umlaut
    // has none left, so only ~1 remains, which sorts last because '~' comes after the letters.
    EXPECT_EQ(names(search("*.*", pc::fa::archive)),
              (std::vector<std::string>{"AFTER.ANS", "PLAIN.ANS", "T~1.ANS", "~1.ANS"}));
    EXPECT_EQ(pc::host_path_of("~1.ANS").filename(), "\xc3\x87\xc3\xbc.ANS");
    EXPECT_EQ(pc::host_path_of("T~1.ANS").filename(), "\xce\x98T\xce\x98.ANS");
    EXPECT_EQ(stream_text_of("~1.ANS"), "cedilla");
    EXPECT_EQ(stream_text_of("T~1.ANS"), "theta");
    // The entry behind the odd names has to be reached and read: a name that cannot be converted
    // must not end the listing.
    EXPECT_EQ(stream_text_of("AFTER.ANS"), "after");
    EXPECT_FALSE(pc::archive_cut_short("."));
}

TEST_F(DosSmallArchive, EntriesPastTheUnpackingBudgetFailToOpen) {
    std::vector<archive_item> items;
    for (int i = 0; i < 4; ++i)
        items.push_back({"E" + std::to_string(i) + ".TXT", std::string(1000, static_cast<char>('a' + i))});
    items.push_back({"SMALL.TXT", std::string(400, 's')});
    items.push_back({"BIG.TXT", std::string(1 << 20, 'b')});
    file("pack.zip", archive_bytes(items));
    pc::dos::set_whole_archive_limit(0);  // each entry unpacked when it is opened
    ASSERT_EQ(pc::chdir("PACK.ZIP"), 0);  // the archive held open from one open to the next
    // Set only after the folder is entered. From here on each entry that is unpacked takes its
    // size off the 2500: E0 leaves 1500 and E1 leaves 500.
    pc::set_unpack_budget(2500);
    EXPECT_EQ(bytes_of("E0.TXT"), std::string(1000, 'a'));
    EXPECT_EQ(pc::unpack_budget_left(), 1500u);
    EXPECT_EQ(bytes_of("E0.TXT"), std::string(1000, 'a'));  // opened again: nothing more unpacked
    EXPECT_EQ(bytes_of("E1.TXT"), std::string(1000, 'b'));
    EXPECT_EQ(bytes_of("E2.TXT"), "<no handle>");  // 1000 bytes, 500 left
    // The refused entry cost nothing, so the smaller one after it still fits: 500 - 400 leaves
    // 100.
    EXPECT_EQ(pc::unpack_budget_left(), 500u);
    EXPECT_EQ(bytes_of("SMALL.TXT"), std::string(400, 's'));
    EXPECT_EQ(pc::unpack_budget_left(), 100u);
    // One that unpacks to more than its header says and than is left spends what is left.
    pc::dos::location where;
    ASSERT_TRUE(pc::dos::resolve("BIG.TXT", where));
    pc::dos::opened_archive lying = *where.archive;
    // The copied listing now claims 10 bytes, which the remaining 100 would allow, while the data
    // unpacks to a megabyte. The limit therefore has to act during the unpacking, not only on the
    // header.
    lying.nodes[where.node].size = 10;
    EXPECT_EQ(pc::dos::extract_entry(lying, where.node), -1);
    EXPECT_EQ(pc::unpack_budget_left(), 0u);

    // Read whole, a small archive unpacks at its first open what it keeps of all its entries,
    // within what is left, and spends it then; what it kept opens from memory after.
    pc::dos::set_whole_archive_limit(pc::dos::small_archive_bytes);
    // The same entries without the last, BIG.TXT.
    file("small.zip", archive_bytes({items.begin(), items.end() - 1}));
    ASSERT_EQ(pc::chdir("\\SMALL.ZIP"), 0);
    pc::set_unpack_budget(2500);
    // The first open goes through the whole archive, whichever entry it asks for. E0 and E1 take
    // 2000 of the 2500, E2 and E3 do not fit in the 500 left, and SMALL takes 400 of it. E3 was
    // therefore not kept and cannot be opened.
    EXPECT_EQ(bytes_of("E3.TXT"), "<no handle>");
    EXPECT_EQ(pc::unpack_budget_left(), 100u);  // E0, E1 and SMALL kept
    EXPECT_EQ(bytes_of("E1.TXT"), std::string(1000, 'b'));
    EXPECT_EQ(bytes_of("SMALL.TXT"), std::string(400, 's'));
    // Opening what was kept spends nothing more.
    EXPECT_EQ(pc::unpack_budget_left(), 100u);
    pc::reset_dos();
    EXPECT_EQ(pc::unpack_budget_left(), UINT64_MAX);
}

TEST_P(DosArchive, PlacesOfEntriesAreTheirHeadersTold) {
    file("pack.zip", pack);
    // A pack lying on the host is no entry of another pack, so it has no place to give.
    EXPECT_FALSE(pc::pack_place_of("PACK.ZIP"));  // on the host
    ASSERT_EQ(pc::chdir("PACK.ZIP"), 0);
    // The headers of `pack`, in order: HELLO.ANS, readme.nfo, "a long name.ans", ART/, ART/NEW/, ...
    struct {
        const char* name;
        // Counted from 0 over all headers, those of folders included, so .hidden is 8. A folder
        // itself gives -1, even ART, which has a header.
        int64_t header;
        bool nested;
    } rows[] = {
        {"HELLO.ANS", 0, false}, {"README.NFO", 1, false}, {"ALONGN~1.ANS", 2, false},
        {"ART", -1, false},      {"IMPLIED", -1, false},  // folders, given or implied   {"INNER.ZIP", 7, true},
        {"hidden~1", 8, false},
    };
    for (const auto& r : rows) {
        const std::optional<pc::pack_place> at = pc::pack_place_of(r.name);
        ASSERT_TRUE(at) << r.name;
        EXPECT_EQ(at->header, r.header) << r.name;
        EXPECT_EQ(at->nested, r.nested) << r.name;
    }
    EXPECT_FALSE(pc::pack_place_of("NONE.ANS"));
    ASSERT_EQ(pc::chdir("INNER.ZIP"), 0);
    // The nested archive counts its own headers, starting again from 0.
    EXPECT_EQ(pc::pack_place_of("DEEP.ANS")->header, 0);
}

TEST_P(DosArchive, HostileNamesStayInsideTheArchive) {
    file("evil.zip", archive_bytes({
                         {"/ABS.TXT", "absolute"},
                         {"../../UP.TXT", "up"},
                         {"A/../../B.TXT", "b"},
                         {"C/./D/../E.TXT", "e"},
                         {"..", "dots"},
                         {"F\\G.TXT", "backslash"},
                     }));
    ASSERT_EQ(pc::chdir("EVIL.ZIP"), 0);
    // The leading slash and each ".." that would climb above the top are dropped, and the entry
    // named only ".." vanishes. A cancels out and is not listed, while C stays as the folder of
    // E.TXT. The backslash separates like a slash and makes the folder F.
    EXPECT_EQ(names(search("*.*", everything)),
              (std::vector<std::string>{".", "..", "ABS.TXT", "B.TXT", "C", "F", "UP.TXT"}));
    EXPECT_EQ(stream_text_of("ABS.TXT"), "absolute");
    EXPECT_EQ(stream_text_of("UP.TXT"), "up");
    EXPECT_EQ(stream_text_of("C\\E.TXT"), "e");
    EXPECT_EQ(stream_text_of("F\\G.TXT"), "backslash");
    // The host path runs through the archive's own name, so "../../UP.TXT" stays below evil.zip.
    EXPECT_EQ(pc::host_path_of("UP.TXT"), dir.path() / "evil.zip" / "UP.TXT");
    // Nothing was written anywhere on the host.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "UP.TXT"));
}

TEST_P(DosArchive, OtherFormatsAreFoldersToo) {
    const std::vector<std::pair<const char*, archive_kind>> kinds = {{"pack.tgz", archive_kind::tar_gz},
                                                                     {"pack.7z", archive_kind::seven_zip}};
    for (const auto& [name, kind] : kinds) {
        file(name, archive_bytes({{"ART/A.ANS", "from " + std::string(name)}}, {.kind = kind}));
        // Asks for the name under which the drive shows the file, worked out by the same function
        // for each format.
        const std::string shown = pc::dos_names::fitting_name(name);
        ASSERT_EQ(search(shown.c_str(), everything), (std::vector<hit>{{shown, ro_dir, 0}})) << name;
        EXPECT_EQ(stream_text_of((shown + "\\ART\\A.ANS").c_str()), "from " + std::string(name));
    }
}

TEST_P(DosArchive, BadArchivesListWhatTheyCanAndOpenNothingBroken) {
    std::vector<archive_item> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"F" + std::to_string(i) + ".TXT", std::string(2000, static_cast<char>('a' + i % 26))});
    const std::string whole = archive_bytes(many);
    file("cut.zip", whole.substr(0, whole.size() / 2));  // no central directory: read from the start
    std::string damaged = whole;
    // Inverts 64 bytes from one third of the way in. The central directory at the end stays whole,
    // so entries are still listed but some of their data is wrong.
    for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i) damaged[i] = static_cast<char>(~damaged[i]);
    file("damaged.zip", damaged);
    file("secret.zip", archive_bytes({{"S.ANS", "secret"}}, {.encrypted = true}));
    file("junk.zip", std::string(3000, 'Z'));
    file("empty.zip", "");

    file("whole.zip", whole);
    EXPECT_FALSE(pc::archive_cut_short("WHOLE.ZIP"));
    EXPECT_TRUE(pc::archive_cut_short("CUT.ZIP"));
    EXPECT_FALSE(pc::archive_cut_short("CUT.ZIP\\F0.TXT"));  // a file, no archive
    std::vector<archive_item> in_folder = {{"D/", "", true}};
    // The same entries below one folder, for the question whether the warning belongs to the
    // archive or to each folder in it.
    for (const archive_item& item : many) in_folder.push_back({"D/" + item.name, item.bytes});
    const std::string foldered = archive_bytes(in_folder);
    file("cutdir.zip", foldered.substr(0, foldered.size() / 2));
    EXPECT_TRUE(pc::archive_cut_short("CUTDIR.ZIP"));
    EXPECT_FALSE(pc::archive_cut_short("CUTDIR.ZIP\\D"));  // told once, by the archive
    ASSERT_EQ(pc::chdir("CUT.ZIP"), 0);
    EXPECT_TRUE(pc::archive_cut_short("."));
    const std::vector<std::string> cut = names(search("*.TXT", pc::fa::archive));
    // Some entries must be found and some must be missing; how many depends on where the cut
    // falls, so only the bounds are checked.
    EXPECT_GT(cut.size(), 1u);
    EXPECT_LT(cut.size(), 40u);
    // F0 is the first entry and lies well before the cut, so it has to read in full.
    EXPECT_EQ(stream_text_of("F0.TXT"), std::string(2000, 'a'));
    ASSERT_EQ(pc::chdir("\\DAMAGED.ZIP"), 0);
    int readable = 0;
    for (const std::string& n : names(search("*.TXT", pc::fa::archive)))
        readable += stream_text_of(n.c_str()) != "<no stream>";
    EXPECT_GT(readable, 0);
    // Entries that the damage did not touch must open, and at least one that it hit must fail
    // instead of giving wrong bytes.
    EXPECT_LT(readable, 40);
    ASSERT_EQ(pc::chdir("\\SECRET.ZIP"), 0);
    // An encrypted entry is listed with its true size, 6 for "secret", but neither kind of open
    // gets at it.
    EXPECT_EQ(search("S.ANS", everything), (std::vector<hit>{{"S.ANS", ro_file, 6}}));
    EXPECT_EQ(stream_text_of("S.ANS"), "<no stream>");
    EXPECT_EQ(bytes_of("S.ANS"), "<no handle>");
    // What is no archive stays a file.
    ASSERT_EQ(pc::chdir("\\"), 0);
    EXPECT_EQ(search("J*.ZIP", everything), (std::vector<hit>{{"JUNK.ZIP", pc::fa::archive, 3000}}));
    EXPECT_EQ(search("E*.ZIP", everything), (std::vector<hit>{{"EMPTY.ZIP", pc::fa::archive, 0}}));
    EXPECT_EQ(pc::chdir("JUNK.ZIP"), -1);
    EXPECT_EQ(pc::open_handle_count(), 0);
}

TEST_P(DosArchive, AnEntryPastTheLimitFailsToOpenAndOneWithinItOpens) {
    const long long limit = static_cast<long long>(pc::dos::entry_bytes_max);
    file("bomb.zip", archive_bytes({{"BIG.ANS", "", false, limit + 1}, {"FITS.ANS", "", false, 1 << 20}}));
    // The contents are zero bytes and compress to almost nothing, so a small file on disk holds an
    // entry of one byte more than the limit.
    EXPECT_LT(fs::file_size(dir / "bomb.zip"), 1u << 20);
    EXPECT_EQ(bytes_of("BOMB.ZIP\\BIG.ANS"), "<no handle>");
    EXPECT_EQ(bytes_of("BOMB.ZIP\\FITS.ANS"), std::string(1 << 20, '\0'));
    // A header that understates the size does not get past the limit either.
    pc::dos::location where;
    ASSERT_TRUE(pc::dos::resolve("BOMB.ZIP\\BIG.ANS", where));
    ASSERT_TRUE(where.archive);
    pc::dos::opened_archive lying = *where.archive;
    // The claimed 10 bytes would pass a check of the header alone. The result -1 shows that the
    // limit also counts what is really unpacked.
    lying.nodes[where.node].size = 10;
    EXPECT_EQ(pc::dos::extract_entry(lying, where.node), -1);
}

TEST_P(DosArchive, NestingStopsAtTheThirdLevel) {
    // L1.ZIP holds L2.ZIP, which holds L3.ZIP, which holds L4.ZIP, which holds BOTTOM.ANS.
    const std::string l4 = archive_bytes({{"BOTTOM.ANS", "bottom"}});
    const std::string l3 = archive_bytes({{"L4.ZIP", l4}});
    file("l1.zip", archive_bytes({{"L2.ZIP", archive_bytes({{"L3.ZIP", l3}})}}));
    EXPECT_EQ(stream_text_of("L1.ZIP\\L2.ZIP\\L3.ZIP"), "<no stream>");  // a folder at the third level
    ASSERT_EQ(pc::chdir("L1.ZIP\\L2.ZIP\\L3.ZIP"), 0);
    EXPECT_EQ(cwd(), "D:\\L1.ZIP\\L2.ZIP\\L3.ZIP");
    // The fourth level is the file it is.
    EXPECT_EQ(search("L4.ZIP", everything), (std::vector<hit>{{"L4.ZIP", ro_file, static_cast<uint32_t>(l4.size())}}));
    EXPECT_EQ(pc::chdir("L4.ZIP"), -1);
    // Past the third level the archive is an ordinary entry whose raw bytes can be read, though it
    // cannot be entered.
    EXPECT_EQ(bytes_of("L4.ZIP"), l4);
}

TEST_P(DosArchive, NothingInsideIsEverDeleted) {
    file("pack.zip", pack);
    const std::string before = testing_support::read_file(dir / "pack.zip");
    for (const char* name : {"PACK.ZIP\\HELLO.ANS", "PACK.ZIP\\ART\\NEW\\N.ANS", "PACK.ZIP\\INNER.ZIP\\DEEP.ANS",
                             "PACK.ZIP", "PACK.ZIP\\ART"}) {
        EXPECT_EQ(pc::unlink(name), -1) << name;
    }
    // The bytes are compared, not only the results, so a refused call that had still rewritten the
    // pack would be found.
    EXPECT_EQ(testing_support::read_file(dir / "pack.zip"), before);
    EXPECT_EQ(stream_text_of("PACK.ZIP\\HELLO.ANS"), "\x1b[1mhi\nthere\n");
}

TEST_P(DosArchive, ReadOnlyDrivesRemoveNothing) {
    file("a.ans", "a");
    pc::make_drives_read_only(true);
    EXPECT_EQ(search("A.ANS", everything), (std::vector<hit>{{"A.ANS", pc::fa::archive | pc::fa::read_only, 1}}));
    EXPECT_EQ(pc::unlink("A.ANS"), -1);
    EXPECT_TRUE(fs::exists(dir / "a.ans"));
    pc::make_drives_read_only(false);
    EXPECT_EQ(search("A.ANS", everything), (std::vector<hit>{{"A.ANS", pc::fa::archive, 1}}));
    // The same call succeeds once the setting is off, so it was the setting that refused it
    // before.
    EXPECT_EQ(pc::unlink("A.ANS"), 0);
}

TEST_P(DosArchive, TurnedOffAnArchiveIsTheFileItIs) {
    file("pack.zip", pack);
    pc::show_archives_as_folders(false);
    // With the setting off the pack has its real size and no read-only attribute, and the unlink
    // below is allowed to remove it.
    EXPECT_EQ(search("*.*", everything),
              (std::vector<hit>{{"PACK.ZIP", pc::fa::archive, static_cast<uint32_t>(pack.size())}}));
    EXPECT_EQ(pc::chdir("PACK.ZIP"), -1);
    EXPECT_EQ(bytes_of("PACK.ZIP"), pack);
    EXPECT_EQ(pc::unlink("PACK.ZIP"), 0);
    pc::reset_dos();  // the default again
    file("again.zip", pack);
    ASSERT_TRUE(pc::mount_drive('D', dir.path()));
    // Drives are numbered from A as 0, so 3 is D.
    pc::setdisk(3);
    EXPECT_EQ(pc::chdir("AGAIN.ZIP"), 0);
}

TEST_P(DosArchive, AnArchiveRemovedWhileInsideGivesWayToItsFolder) {
    folder("sub");
    file("sub/pack.zip", pack);
    ASSERT_EQ(pc::chdir("SUB\\PACK.ZIP\\ART"), 0);
    fs::remove(dir / "sub" / "pack.zip");
    // The current folder was two levels below the file that has gone. It falls back to the nearest
    // folder that still exists, not to the root.
    EXPECT_EQ(cwd(), "D:\\SUB");
    EXPECT_EQ(names(search("*.*", everything)), (std::vector<std::string>{".", ".."}));
}

// A pack is a file: one moved out of the drive, or to another name on it, is gone for the program
// inside it as a removed one is, and the folder that held it is what the program is in next.
TEST_P(DosArchive, AnArchiveMovedWhileInsideGivesWayToItsFolder) {
    testing_support::temp_dir outside;
    const struct {
        const char* what;
        fs::path to;
    } moves[] = {{"out of the drive", outside / "pack.zip"}, {"renamed beside itself", dir / "sub" / "other.zip"}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.what);
        folder("sub");
        file("sub/pack.zip", pack);
        ASSERT_EQ(pc::chdir("\\SUB\\PACK.ZIP\\ART"), 0);
        // Read once before the move, so that the archive is already open and anything kept of it
        // could wrongly answer the reads below.
        ASSERT_EQ(stream_text_of("NEW\\N.ANS"), "new");
        fs::rename(dir / "sub" / "pack.zip", m.to);
        EXPECT_EQ(stream_text_of("NEW\\N.ANS"), "<no stream>");
        EXPECT_EQ(bytes_of("..\\HELLO.ANS"), "<no handle>");
        EXPECT_EQ(cwd(), "D:\\SUB");
        // Clears the folder for the next round, which writes sub/pack.zip again.
        fs::remove(m.to);
    }
}

TEST_P(DosArchive, APacksDriveIsThePackAsItWasOpenedAndNothingAboveIt) {
    folder("sub");
    file("sub/pack.zip", pack);
    file("sub/plain.ans", "x");
    folder("sub/ART");  // beside the pack, named as a folder in it
    file("sub/ART/HOST.ANS", "of the host");
    // Only a file that is an archive can be a drive: a plain file, a folder and a name that does
    // not exist are refused, and E stays free for the mount below.
    EXPECT_FALSE(pc::mount_pack('E', dir / "sub/plain.ans"));
    EXPECT_FALSE(pc::mount_pack('E', dir / "sub"));
    EXPECT_FALSE(pc::mount_pack('E', dir / "sub/none.zip"));
    ASSERT_TRUE(pc::mount_pack('E', dir / "sub/pack.zip"));
    pc::setdisk(4);
    EXPECT_EQ(cwd(), "E:\\");
    EXPECT_EQ(names(search("*.*", everything)),
              (std::vector<std::string>{"ALONGN~1.ANS", "ART", "HELLO.ANS", "HIDDEN~1", "IMPLIED", "INNER.ZIP",
                                        "README.NFO"}));  // no dots at the root
    // The root of the drive is the top of the pack. No parent leads from it to the host folder
    // where the pack lies.
    EXPECT_EQ(pc::chdir(".."), -1);
    EXPECT_EQ(pc::dos_path_of(dir / "sub/pack.zip"), "E:\\");
    EXPECT_EQ(pc::host_path_of("E:\\ART\\NEW\\N.ANS"), dir / "sub/pack.zip/ART/NEW/N.ANS");
    ASSERT_EQ(pc::chdir("ART\\NEW"), 0);
    EXPECT_EQ(cwd(), "E:\\ART\\NEW");
    // Removed and replaced on the host, the pack is still what the drive shows, whole.
    fs::remove(dir / "sub/pack.zip");
    file("sub/pack.zip", archive_bytes({{"OTHER.ANS", "other"}}));
    EXPECT_EQ(cwd(), "E:\\ART\\NEW");
    // The pack on the host now holds only OTHER.ANS. That N.ANS still reads shows the drive goes
    // by the archive it opened and not by the path, unlike a pack entered as a folder.
    EXPECT_EQ(stream_text_of("N.ANS"), "new");
    ASSERT_EQ(pc::chdir("..\\.."), 0);
    // From the root ".." must not reach sub/ART on the host, which exists and would be a valid
    // folder if the path were followed there.
    EXPECT_EQ(pc::chdir("..\\ART"), -1);
    EXPECT_EQ(stream_text_of("ART\\HOST.ANS"), "<no stream>");
    EXPECT_EQ(stream_text_of("\\INNER.ZIP\\DEEP.ANS"), "deep\n");
    EXPECT_EQ(stream_text_of("E:\\HELLO.ANS"), "\x1b[1mhi\nthere\n");
    EXPECT_EQ(pc::unlink("HELLO.ANS"), -1);
    pc::unmount_drive('E');
    // The drive removed was the current one, and C, number 2, takes its place.
    EXPECT_EQ(pc::getdisk(), 2);
    pc::show_archives_as_folders(false);
    // With archives not shown as folders a pack cannot be mounted either, though the file is a
    // good archive.
    EXPECT_FALSE(pc::mount_pack('E', dir / "sub/pack.zip"));
}

TEST_P(DosArchive, LeavingArchivesReleasesWhatTheyHeld) {
    file("pack.zip", pack);
    const int before = open_descriptors();
    // One descriptor left open in each round would add 200 to the count. A round uses both ways
    // in, entering the nested folder and reading by a full path from outside.
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(pc::chdir("PACK.ZIP\\INNER.ZIP\\LOWER"), 0);
        ASSERT_EQ(stream_text_of("L.TXT"), "l");
        ASSERT_EQ(pc::chdir("\\"), 0);
        ASSERT_EQ(stream_text_of("PACK.ZIP\\INNER.ZIP\\DEEP.ANS"), "deep\n");
    }
    EXPECT_EQ(open_descriptors(), before);
}

// Runs every DosArchive test with packs of this size held in memory; the line after it runs the
// same tests again with limit 0, reading from the file. Both ways have to give the same results.
INSTANTIATE_TEST_SUITE_P(ReadWhole, DosArchive, ::testing::Values(pc::dos::small_archive_bytes));
INSTANTIATE_TEST_SUITE_P(ReadFromTheFile, DosArchive, ::testing::Values(int64_t{0}));

}  // namespace
