// Text streams, DOS handles, the far heap and exit.
#include <sys/stat.h>

#include <cstring>

#include "support/archive_writer.h"
#include "tests/dos/drive_fixture.h"

namespace {

// What a DOS text stream must deliver: everything before the first 1Ah, CR bytes dropped.
std::string as_text(std::string_view raw) {
    std::string out;
    for (char c : raw) {
        if (c == '\x1a') break;
        if (c != '\r') out += c;
    }
    return out;
}

std::string read_by_fgetc(pc::stream* s) {
    std::string out;
    for (int c = pc::fgetc(s); c >= 0; c = pc::fgetc(s)) out += static_cast<char>(c);
    return out;
}

// The same through take_ready, the first byte by fgetc so both ways meet in one stream.
std::string read_by_spans(pc::stream* s) {
    std::string out;
    const int first = pc::fgetc(s);
    if (first < 0) return out;
    out += static_cast<char>(first);
    for (auto ready = pc::take_ready(s); !ready.empty(); ready = pc::take_ready(s))
        out.append(reinterpret_cast<const char*>(ready.data()), ready.size());
    return out;
}

using DosStreams = DosDrive;

TEST_F(DosStreams, TextModeDropsCarriageReturnsAndEndsAtCtrlZ) {
    struct text_case {
        const char* what;
        std::string raw;
    };
    // Sizes around the stream's 32 KiB buffer, with CR runs and a 1Ah near the boundaries.
    std::string big;
    for (int i = 0; big.size() < 70000; ++i) big += "line " + std::to_string(i) + "\r\n";
    std::string crs_at_edge = std::string(32767, 'a') + "\r\r\rb" + std::string(100, '\r');
    std::string late_eof = std::string(32768, 'c') + "\x1a" + "never";
    const text_case cases[] = {
        {"empty", ""},
        {"only CRs", std::string(40000, '\r')},
        {"CRLF lines", "a\r\nb\r\r\nc"},
        {"lone CR and NUL", std::string("x\ry\0z", 5)},
        {"1Ah first",
         "\x1a"
         "after"},
        {"metadata after 1Ah", "art\r\n\x1aSAUCE00\x1a\r\nmore"},
        {"big CRLF file", big},
        {"CR runs and a CR last", "\r\rab\r\r\rc\r"},
        {"CRs at the buffer edge", crs_at_edge},
        {"1Ah past the first buffer", late_eof},
    };
    for (const auto& c : cases) {
        file("t.txt", c.raw);
        pc::stream* s = pc::fopen("T.TXT", "r");
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(read_by_fgetc(s), as_text(c.raw)) << c.what;
        EXPECT_EQ(pc::feof(s), 1) << c.what;
        EXPECT_EQ(pc::ferror(s), 0) << c.what;
        EXPECT_EQ(pc::fgetc(s), -1) << c.what;  // the end stays the end
        EXPECT_EQ(pc::fclose(s), 0);

        // The same text again in the ready spans.
        s = pc::fopen("T.TXT", "r");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(read_by_spans(s), as_text(c.raw)) << c.what;
        EXPECT_EQ(pc::feof(s), 1) << c.what;
        EXPECT_TRUE(pc::take_ready(s).empty()) << c.what;
        EXPECT_EQ(pc::fgetc(s), -1) << c.what;
        pc::fclose(s);

        // The same text again, line by line through fgets.
        s = pc::fopen("T.TXT", "r");
        ASSERT_NE(s, nullptr);
        std::string joined;
        char line[200];
        while (pc::fgets(line, sizeof line, s)) joined += line;
        if (c.raw.find('\0') == std::string::npos) {
            EXPECT_EQ(joined, as_text(c.raw)) << c.what;
        }
        pc::fclose(s);
    }
}

TEST_F(DosStreams, EndOfFileIsSetByTheReadThatFindsIt) {
    file("ab.txt", "ab");
    pc::stream* s = pc::fopen("AB.TXT", "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pc::fgetc(s), 'a');
    EXPECT_EQ(pc::fgetc(s), 'b');
    EXPECT_EQ(pc::feof(s), 0);  // the last byte was read, but the end not yet found
    EXPECT_EQ(pc::fgetc(s), -1);
    EXPECT_EQ(pc::feof(s), 1);
    pc::fclose(s);
}

TEST_F(DosStreams, FgetsReadsAtMostSizeLessOneAndStopsAfterALineFeed) {
    const std::string long_line(450, 'L');
    file("lines.txt", "hello\r\nworld\n" + long_line + "\n" + "tail");
    pc::stream* s = pc::fopen("LINES.TXT", "r");
    ASSERT_NE(s, nullptr);
    char buf[200];
    const std::string expected[] = {
        "hello\n", "world\n", std::string(199, 'L'), std::string(199, 'L'), std::string(52, 'L') + "\n", "tail"};
    for (const std::string& piece : expected) {
        ASSERT_EQ(pc::fgets(buf, 200, s), buf);
        EXPECT_EQ(buf, piece);
    }
    EXPECT_EQ(pc::feof(s), 1);  // "tail" ran into the end
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(pc::fgets(buf, 200, s), nullptr);
    EXPECT_EQ(buf[0], '#');  // nothing read, nothing written
    pc::fclose(s);
}

TEST_F(DosStreams, FgetsOddSizesAndNulBytes) {
    file("nul.txt", std::string("a\0b\ncd", 6));
    pc::stream* s = pc::fopen("NUL.TXT", "r");
    ASSERT_NE(s, nullptr);
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(pc::fgets(buf, 1, s), buf);  // room for the NUL only
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(pc::fgets(buf, 0, s), nullptr);
    EXPECT_EQ(pc::fgets(buf, -1, s), nullptr);
    EXPECT_EQ(pc::fgets(nullptr, 8, s), nullptr);
    ASSERT_EQ(pc::fgets(buf, sizeof buf, s), buf);
    EXPECT_EQ(std::string(buf, 5), std::string("a\0b\n\0", 5));  // the NUL is copied as it is
    ASSERT_EQ(pc::fgets(buf, 2, s), buf);
    EXPECT_STREQ(buf, "c");
    EXPECT_EQ(pc::fgetc(s), 'd');
    pc::fclose(s);
}

TEST_F(DosStreams, OnlyRegularFilesOpenAndNothingWaits) {
    file("ok.txt");
    folder("sub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);  // opening it for reading would block
    struct open_case {
        const char* path;
        const char* mode;
        bool opens;
    };
    const open_case cases[] = {
        {"OK.TXT", "r", true},   {"ok.txt", "rt", true},     {"OK.TXT", "w", false}, {"OK.TXT", "rb", false},
        {"OK.TXT", "r+", false}, {"OK.TXT", nullptr, false}, {"SUB", "r", false},    {"PIPE", "r", false},
        {"MISSING", "r", false}, {"\\", "r", false},         {nullptr, "r", false},
    };
    for (const auto& c : cases) {
        pc::stream* s = pc::fopen(c.path, c.mode);
        const char* shown = c.path ? c.path : "(null)";
        EXPECT_EQ(s != nullptr, c.opens) << shown << " mode " << (c.mode ? c.mode : "(null)");
        if (s) pc::fclose(s);
        uint16_t h = 0;
        if (c.mode && std::strcmp(c.mode, "r") == 0) {
            EXPECT_EQ(pc::dos_open(c.path, &h), c.opens) << shown;
            if (c.opens) pc::dos_close(h);
        }
    }
    EXPECT_EQ(pc::open_handle_count(), 0);
}

TEST_F(DosStreams, ReadErrorSetsTheErrorIndicatorAndEndsReading) {
    // Reading the process's own memory at address 0 fails on a file that looks regular.
    pc::stream* s = pc::fopen("C:\\PROC\\SELF\\MEM", "r");
    if (!s) GTEST_SKIP() << "no /proc/self/mem to read from";
    EXPECT_EQ(pc::fgetc(s), -1);
    EXPECT_EQ(pc::ferror(s), 1);
    EXPECT_EQ(pc::feof(s), 0);
    EXPECT_EQ(pc::fgetc(s), -1);
    char buf[8];
    EXPECT_EQ(pc::fgets(buf, sizeof buf, s), nullptr);
    pc::fclose(s);
    uint16_t h = 0;
    ASSERT_TRUE(pc::dos_open("C:\\PROC\\SELF\\MEM", &h));
    uint16_t got = 99;
    EXPECT_FALSE(pc::dos_read(h, buf, sizeof buf, &got));
    EXPECT_EQ(got, 0);
    pc::dos_close(h);
}

TEST_F(DosStreams, CloseOnlyWhatIsOpen) {
    file("a.txt");
    pc::stream* s = pc::fopen("A.TXT", "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pc::open_handle_count(), 1);
    pc::stream stranger;
    EXPECT_EQ(pc::fclose(&stranger), -1);
    EXPECT_EQ(pc::fclose(nullptr), -1);
    EXPECT_EQ(pc::fclose(s), 0);
    EXPECT_EQ(pc::fclose(s), -1);
    EXPECT_EQ(pc::open_handle_count(), 0);
    EXPECT_EQ(pc::feof(nullptr), 0);
    EXPECT_EQ(pc::ferror(nullptr), 0);
}

using DosHandles = DosDrive;

TEST_F(DosHandles, ReadMovesAtMost49152BytesACallUnchanged) {
    std::string raw(100000, '\0');
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(i * 7 % 251);
    raw[10] = '\r';
    raw[20] = '\x1a';  // binary reads keep both
    file("anim.fli", raw);
    uint16_t h = 0;
    ASSERT_TRUE(pc::dos_open("ANIM.FLI", &h));
    EXPECT_GE(h, 5);  // 0-4 are the standard devices
    std::string back(raw.size() + 100, '\0');
    size_t at = 0;
    for (const int expected : {49152, 49152, 1696, 0}) {
        uint16_t got = 1;
        ASSERT_TRUE(pc::dos_read(h, back.data() + at, 65535, &got));
        EXPECT_EQ(got, expected);
        at += got;
    }
    back.resize(at);
    EXPECT_EQ(back, raw);
    pc::dos_close(h);
    EXPECT_EQ(pc::open_handle_count(), 0);
}

// Seeks on a host file and on an archive entry held in memory, one after another from where the
// last left the position: the position each gives and the bytes a read there finds.
TEST_F(DosHandles, SeekMovesFromTheStartTheCurrentPositionOrTheEnd) {
    const std::string raw = "0123456789";
    file("a.bin", raw);
    file("p.zip", testing_support::archive_bytes({{"E.BIN", raw}}));
    struct seek_case {
        uint8_t how;
        int32_t offset;
        bool ok;
        uint32_t position;  // after the seek (unchanged when it fails)
        std::string next;   // what a read of 3 bytes then gives
    };
    const seek_case cases[] = {
        {0, 4, true, 4, "456"}, {1, -2, true, 5, "567"},  {2, -1, true, 9, "9"}, {2, 5, true, 15, ""},
        {0, -1, false, 15, ""}, {1, -16, false, 15, ""},  {3, 0, false, 15, ""}, {0, 0, true, 0, "012"},
        {1, 0, true, 3, "345"}, {2, -10, true, 0, "012"},
    };
    for (const char* name : {"A.BIN", "P.ZIP\\E.BIN"}) {
        uint16_t h = 0;
        ASSERT_TRUE(pc::dos_open(name, &h)) << name;
        uint32_t at = 0;
        for (const seek_case& c : cases) {
            uint32_t position = at;
            ASSERT_EQ(pc::dos_seek(h, c.how, c.offset, &position), c.ok)
                << name << " " << int{c.how} << " " << c.offset;
            if (c.ok) at = position;
            EXPECT_EQ(at, c.position) << name << " " << int{c.how} << " " << c.offset;
            char buf[3];
            uint16_t got = 0;
            ASSERT_TRUE(pc::dos_read(h, buf, 3, &got));
            EXPECT_EQ(std::string(buf, got), c.next) << name << " " << int{c.how} << " " << c.offset;
            at += got;
        }
        pc::dos_close(h);
        uint32_t ignored = 0;
        EXPECT_FALSE(pc::dos_seek(h, 0, 0, &ignored)) << "closed";
    }
}

TEST_F(DosHandles, UnknownHandlesAreRefused) {
    file("a.txt", "abc");
    uint16_t h = 0;
    ASSERT_TRUE(pc::dos_open("A.TXT", &h));
    char buf[4];
    uint16_t got = 7;
    for (const uint16_t bad : {uint16_t{0}, uint16_t{1}, uint16_t{4}, uint16_t{19}, uint16_t{20}, uint16_t{65535}}) {
        if (bad == h) continue;
        EXPECT_FALSE(pc::dos_read(bad, buf, 3, &got)) << bad;
        EXPECT_EQ(got, 0);
        pc::dos_close(bad);  // nothing happens
    }
    EXPECT_FALSE(pc::dos_read(h, nullptr, 3, &got));
    EXPECT_TRUE(pc::dos_read(h, buf, 3, nullptr));
    EXPECT_EQ(pc::open_handle_count(), 1);
    pc::dos_close(h);
    EXPECT_FALSE(pc::dos_read(h, buf, 3, &got));  // closed now
    pc::dos_close(h);
    EXPECT_FALSE(pc::dos_open("A.TXT", nullptr));
    EXPECT_EQ(pc::open_handle_count(), 0);
}

TEST_F(DosHandles, TableFillsUpAndExitClosesEverything) {
    file("a.txt");
    std::vector<pc::stream*> streams;
    std::vector<uint16_t> handles;
    for (int i = 0; i < 8; ++i) {
        streams.push_back(pc::fopen("A.TXT", "r"));
        ASSERT_NE(streams.back(), nullptr);
    }
    for (int i = 0; i < 7; ++i) {
        uint16_t h = 0;
        ASSERT_TRUE(pc::dos_open("A.TXT", &h));
        handles.push_back(h);
    }
    EXPECT_EQ(pc::open_handle_count(), 15);  // a DOS table of 20, less the five standard ones
    uint16_t spare = 0;
    EXPECT_FALSE(pc::dos_open("A.TXT", &spare));
    EXPECT_EQ(pc::fopen("A.TXT", "r"), nullptr);
    pc::dos_close(handles[3]);
    EXPECT_TRUE(pc::dos_open("A.TXT", &spare));
    EXPECT_EQ(spare, handles[3]);  // the lowest free handle, as DOS gives it
    try {
        pc::exit(7);
        ADD_FAILURE() << "exit returned";
    } catch (const pc::program_exit& e) {
        EXPECT_EQ(e.status, 7);
        EXPECT_TRUE(e.by_itself);
    }
    EXPECT_EQ(pc::open_handle_count(), 0);
}

TEST(DosHeap, BlocksComeFromALimitedHeap) {
    pc::reset_dos();
    EXPECT_EQ(pc::farmalloc(0), nullptr);
    uint8_t* all = pc::farmalloc(560 * 1024);  // the whole default heap
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all[560 * 1024 - 1], 0);
    std::memset(all, 0xAA, 560 * 1024);
    EXPECT_EQ(pc::farmalloc(1), nullptr);
    pc::farfree(all);
    EXPECT_EQ(pc::heap_in_use(), 0u);

    pc::set_heap_limit(100000);
    uint8_t* a = pc::farmalloc(60000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(pc::farmalloc(60000), nullptr);  // "Insufficient memory" for the player
    uint8_t* b = pc::farmalloc(40000);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pc::heap_in_use(), 100000u);
    EXPECT_EQ(pc::farmalloc(UINT32_MAX), nullptr);

    // Freeing what the heap did not give changes nothing.
    uint8_t local = 0;
    pc::farfree(nullptr);
    pc::farfree(&local);
    pc::farfree(a + 1);
    EXPECT_EQ(pc::heap_in_use(), 100000u);
    pc::farfree(a);
    pc::farfree(a);
    EXPECT_EQ(pc::heap_in_use(), 40000u);
    pc::set_heap_limit(10000);  // below what is in use: nothing more, the block stays good
    EXPECT_EQ(pc::farmalloc(1), nullptr);
    b[39999] = 1;
    pc::reset_dos();
    EXPECT_EQ(pc::heap_in_use(), 0u);
    EXPECT_NE(pc::farmalloc(560 * 1024), nullptr);  // the default limit is back
    pc::reset_dos();
}

}  // namespace
