// libFuzzer target: arbitrary bytes as an archive on a drive. Whatever they are, the folder they
// make is entered, every entry is listed, read through a stream and a handle, every sub-folder
// and nested archive is walked, and the way back out leaves the drive's root current with nothing
// left open.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "platform/dos/archive.h"
#include "platform/dos/dos.h"

namespace {

using fuzz::check;

constexpr int depth_walked_max = 8;
constexpr int all = pc::fa::read_only | pc::fa::hidden | pc::fa::directory | pc::fa::archive;

void read_through(const char* name) {
    if (pc::stream* s = pc::fopen(name, "r")) {
        char line[200];
        while (pc::fgets(line, sizeof line, s)) {}
        check(pc::feof(s) || pc::ferror(s));
        pc::fclose(s);
    }
    uint16_t h = 0;
    if (pc::dos_open(name, &h)) {
        static std::vector<uint8_t> buffer(49152);
        uint16_t got = 1;
        while (got > 0 && pc::dos_read(h, buffer.data(), static_cast<uint16_t>(buffer.size()), &got)) {}
        pc::dos_close(h);
    }
}

void walk(int depth) {
    std::vector<pc::ffblk> found;
    pc::ffblk f;
    for (int r = pc::findfirst("*.*", &f, all); r == 0; r = pc::findnext(&f)) found.push_back(f);
    for (const pc::ffblk& e : found) {
        const std::string name = e.ff_name;
        if (name == "." || name == "..") continue;
        if (!(e.ff_attrib & pc::fa::directory)) {
            check(e.ff_attrib & pc::fa::read_only);
            check(pc::unlink(name.c_str()) == -1);
            read_through(name.c_str());
        } else if (depth < depth_walked_max && pc::chdir(name.c_str()) == 0) {
            walk(depth + 1);
            check(pc::chdir("..") == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::input_file input("archive", "INPUT.ZIP");
    input.write(data, size);
    pc::show_archives_as_folders(true);  // forgets what was recognised of the last input
    // Every input is small enough to be read into memory whole; one in four is read as a larger
    // archive is, from its file, so that both ways stay driven.
    pc::dos::set_whole_archive_limit(size % 4 == 3 ? 0 : pc::dos::small_archive_bytes);
    pc::setdisk(3);
    if (pc::chdir(input.dos_name.c_str()) == 0) {
        walk(1);
        check(pc::chdir("D:\\") == 0);
    }
    char where[80];
    check(pc::getcwd(where, sizeof where) && std::string(where) == "D:\\");
    check(pc::open_handle_count() == 0);
    return 0;
}
