// libFuzzer target: an output folder someone else has been into. The input is a list of steps: put
// a file, folder, link (to a file or folder outside, inside, nowhere), FIFO or hard link at a path
// of the folder; write an output at a path through held folders, as the batch does; swap a folder
// already held for a link leading outside. Whatever the steps, nothing outside the folder is
// written, no run waits on a FIFO, an output written is whole where nothing was swapped, and no
// temporary is left.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "platform/dos/output_folder.h"

namespace {

namespace fs = std::filesystem;
using fuzz::check;

// The scratch folder: `out` for the outputs, `outside` with a file and an empty folder that
// nothing may write to.
struct scene {
    fs::path root, out, outside, precious, empty;
    scene() {
        fuzz::remove_stale_scratch();
        root = fuzz::scratch_root() / ("marl-fuzz-outputs-" + std::to_string(::getpid()));
        out = root / "out";
        outside = root / "outside";
        precious = outside / "precious";
        empty = outside / "empty";
    }
    ~scene() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    scene(const scene&) = delete;
    scene& operator=(const scene&) = delete;
    void reset() {
        std::error_code ec;
        fs::remove_all(root, ec);
        fs::create_directories(out);
        fs::create_directories(empty);
        std::FILE* f = std::fopen(precious.c_str(), "wb");
        check(f != nullptr && std::fputs("precious", f) >= 0);
        std::fclose(f);
    }
};

// The bytes of `file`, all of them.
std::vector<uint8_t> bytes_of(const fs::path& file) {
    std::vector<uint8_t> out;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    check(f != nullptr);
    for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return out;
}

struct reader {
    const uint8_t* data;
    size_t size, at = 0;
    bool done() const { return at >= size; }
    uint8_t next() { return at < size ? data[at++] : 0; }
    std::vector<uint8_t> take(size_t n) {
        n = std::min(n, size - std::min(at, size));
        std::vector<uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    }
};

// A path of one to three names below the folder, from one byte.
std::vector<std::string> path_of(uint8_t b) {
    constexpr std::array<const char*, 4> names = {"A", "B", "C.PNG", "D.TXT"};
    const int depth = 1 + (b & 3) % 3;
    std::vector<std::string> out;
    for (int i = 0; i < depth; ++i) out.push_back(names[(b >> (2 + 2 * i)) & 3]);
    return out;
}

fs::path joined(const fs::path& base, const std::vector<std::string>& parts, size_t count) {
    fs::path p = base;
    for (size_t i = 0; i < count; ++i) p /= parts[i];
    return p;
}

// Makes the folders above `parts` as real folders; false where something else is in the way, so
// that setting the scene never writes through a link itself.
bool make_parents(const fs::path& out, const std::vector<std::string>& parts) {
    for (size_t i = 1; i < parts.size(); ++i) {
        const fs::path p = joined(out, parts, i);
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(p, ec);
        if (st.type() == fs::file_type::not_found) {
            if (::mkdir(p.c_str(), 0755) != 0) return false;
        } else if (st.type() != fs::file_type::directory) {
            return false;
        }
    }
    return true;
}

// Where a link put by a step leads.
std::string link_target(const scene& s, uint8_t b) {
    const std::array<std::string, 8> targets = {
        "../outside/precious", "../outside/empty", s.precious.string(), s.empty.string(), "A", "nowhere", "..", "/"};
    return targets[b % targets.size()];
}

struct run {
    scene& s;
    pc::output_folder root;
    std::map<std::string, pc::output_folder> held;  // folders opened, by their path below `out`
    bool swapped = false;
    int moved = 0;

    // The folder above `parts`, through the ones held, opening and keeping the rest.
    std::optional<pc::output_folder> folder_above(const std::vector<std::string>& parts, std::string& error) {
        std::optional<pc::output_folder> at = root;
        std::string key;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            key += "/" + parts[i];
            if (auto it = held.find(key); it != held.end()) {
                at = it->second;
                continue;
            }
            at = at->folder(parts[i], error);
            if (!at) return std::nullopt;
            held.emplace(key, *at);
        }
        return at;
    }

    void write(const std::vector<std::string>& parts, const std::vector<uint8_t>& bytes) {
        std::string error;
        std::optional<pc::output_folder> into = folder_above(parts, error);
        const bool written = into && into->write(parts.back(), bytes, error);
        check(written == error.empty());
        check(written || error.starts_with("cannot "));
        if (!written || swapped) return;
        // Nothing was swapped: the path names the output itself, a regular file holding the bytes.
        const fs::path file = joined(s.out, parts, parts.size());
        struct stat st {};
        check(::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode));
        check(bytes_of(file) == bytes);
    }

    // A folder, held or not, taken out of the way and a link to the folder outside put in its place.
    void swap(const std::vector<std::string>& parts) {
        const fs::path p = joined(s.out, parts, parts.size());
        std::error_code ec;
        if (fs::symlink_status(p, ec).type() != fs::file_type::directory) return;
        fs::rename(p, s.root / ("moved-" + std::to_string(moved++)), ec);
        if (ec) return;
        fs::create_directory_symlink(s.empty, p, ec);
        swapped = true;
    }

    void step(reader& r) {
        const uint8_t kind = r.next() % 8;
        const std::vector<std::string> parts = path_of(r.next());
        const fs::path at = joined(s.out, parts, parts.size());
        std::error_code ec;
        if (kind == 5 || kind == 7) return write(parts, r.take(kind == 5 ? r.next() : r.next() * 64u));
        if (kind == 6) return swap(parts);
        if (!make_parents(s.out, parts) || fs::symlink_status(at, ec).type() != fs::file_type::not_found) {
            if (kind == 0 || kind == 2) r.next();
            return;
        }
        switch (kind) {
        case 0: {
            const std::vector<uint8_t> bytes = r.take(r.next() % 16);
            std::FILE* f = std::fopen(at.c_str(), "wbx");
            if (f) {
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
            break;
        }
        case 1: ::mkdir(at.c_str(), 0755); break;
        case 2: fs::create_symlink(link_target(s, r.next()), at, ec); break;
        case 3: ::mkfifo(at.c_str(), 0600); break;
        case 4: fs::create_hard_link(s.precious, at, ec); break;
        }
    }
};

// Names beginning with '.' anywhere in the scratch folder: the writer's temporaries.
bool temporaries_left(const fs::path& root) {
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.path().filename().string().starts_with('.')) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static scene s;
    s.reset();
    std::string error;
    std::optional<pc::output_folder> root = pc::output_folder::open(s.out, false, error);
    check(root.has_value());
    run r{s, *root};
    reader in{data, size};
    for (int steps = 0; steps < 64 && !in.done(); ++steps) r.step(in);
    check(!temporaries_left(s.root));
    // The file outside holds what it held (a hard link to it was replaced, never written), and the
    // folder outside is empty.
    const std::string precious = "precious";
    check(bytes_of(s.precious) == std::vector<uint8_t>(precious.begin(), precious.end()));
    check(fs::is_empty(s.empty));
    return 0;
}
