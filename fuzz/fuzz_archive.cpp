// libFuzzer target: arbitrary bytes as an archive on a drive. Whatever they are, the folder they
// make is entered, every entry is listed, read through a stream and a handle, every sub-folder
// and nested archive is walked, and the way back out leaves the drive's root current with nothing
// left open. Some inputs are walked as a pack's drive of their own, and most change under the
// walk after a few reads (a byte changed, the file cut short, or removed and written anew): the
// walk stays on its drive whatever the pack becomes.
#include <algorithm>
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

// How the input changes under the walk, chosen by its bytes so that a crash replays.
enum class change { none, one_byte, cut, replaced };

struct run {
    fuzz::input_file* input = nullptr;
    std::vector<uint8_t> bytes;  // the input
    change how = change::none;
    size_t at = 0;         // the byte changed, or the length cut to
    int reads_before = 0;  // files read before the change
    std::string root;      // the walked drive's root: "D:\" or "E:\"
};

void change_input(run& r) {
    std::vector<uint8_t> now = r.bytes;
    switch (r.how) {
    case change::none: return;
    case change::one_byte:
        if (!now.empty()) now[r.at % now.size()] ^= 0x5A;
        r.input->write(now.data(), now.size());
        break;
    case change::cut: r.input->write(now.data(), r.bytes.empty() ? 0 : r.at % now.size()); break;
    case change::replaced:
        std::reverse(now.begin(), now.end());
        r.input->replace(now.data(), now.size());
        break;
    }
}

void read_through(run& r, const char* name) {
    if (r.reads_before-- == 0) change_input(r);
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

// The current folder lies on the walked drive, whatever became of the pack.
void check_on_drive(const run& r) {
    char where[512];
    check(pc::getcwd(where, sizeof where) && std::string(where).starts_with(r.root));
}

// The current folder's DOS path.
std::string current_folder() {
    char where[512];
    return pc::getcwd(where, sizeof where) ? std::string(where) : std::string();
}

void walk(run& r, int depth) {
    std::vector<pc::ffblk> found;
    pc::ffblk f;
    const std::string listed = current_folder();
    for (int k = pc::findfirst("*.*", &f, all); k == 0; k = pc::findnext(&f)) found.push_back(f);
    for (const pc::ffblk& e : found) {
        const std::string name = e.ff_name;
        if (name == "." || name == "..") continue;
        if (!(e.ff_attrib & pc::fa::directory)) {
            check(e.ff_attrib & pc::fa::read_only);
            // Only while the folder listed is still the current one: once the pack changed and the
            // current folder fell back to the one holding it, the name is another file (the
            // browser's Delete checks the same before it acts).
            if (current_folder() == listed) check(pc::unlink(name.c_str()) == -1);
            read_through(r, name.c_str());
        } else if (depth < depth_walked_max && pc::chdir(name.c_str()) == 0) {
            walk(r, depth + 1);
            pc::chdir("..");  // fails only at a root the pack's removal fell back to
        }
        check_on_drive(r);
    }
}

// A few bits of the input that choose how it is walked and changed.
uint32_t mix(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; i += 1 + size / 64) h = (h ^ data[i]) * 16777619u;
    return h ^ static_cast<uint32_t>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::input_file input("archive", "INPUT.ZIP");
    input.write(data, size);
    pc::show_archives_as_folders(true);  // forgets what was recognised of the last input
    // Every input is small enough to be read into memory whole; one in four is read as a larger
    // archive is, from its file, so that both ways stay driven.
    pc::dos::set_whole_archive_limit(size % 4 == 3 ? 0 : pc::dos::small_archive_bytes);
    const uint32_t h = mix(data, size);
    run r{&input, {data, data + size}, static_cast<change>(h % 4), h >> 8, static_cast<int>((h >> 2) % 6), "D:\\"};
    const bool own_drive = (h >> 5) % 3 == 0;
    pc::setdisk(3);
    if (own_drive && pc::mount_pack('E', input.dir.path / "INPUT.ZIP")) {
        r.root = "E:\\";
        pc::setdisk(4);
        walk(r, 1);
        check(pc::chdir("\\") == 0);
        check_on_drive(r);
        pc::unmount_drive('E');
        pc::setdisk(3);
    } else if (pc::chdir(input.dos_name.c_str()) == 0) {
        walk(r, 1);
        check(pc::chdir("D:\\") == 0);
    }
    char where[80];
    check(pc::getcwd(where, sizeof where) && std::string(where) == "D:\\");
    check(pc::open_handle_count() == 0);
    return 0;
}
