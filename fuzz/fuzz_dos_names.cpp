// libFuzzer target: 8.3 names and DOS path resolution. The first byte picks the way in:
//   0: one host name made to fit 8.3;  1: a directory of host names (one a line) given short names;
//   2: a search pattern and a name matched against it;  3: a DOS path resolved on a small tree
//   (long names, clashing names, a link leaving the drive), then entered with chdir.
// Names shown must be valid, distinct 8.3 names; nothing resolves outside the drive's root.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_machine.h"
#include "platform/dos/dos.h"
#include "platform/dos/files.h"
#include "platform/dos/names.h"

namespace {

using fuzz::check;
namespace names = pc::dos_names;
namespace fs = std::filesystem;

// A name a DOS directory can show: what fitting_name keeps unchanged.
bool valid_short(const std::string& n) { return !n.empty() && names::fitting_name(n) == n; }

void fit_one(std::string_view text) {
    const std::string fit = names::fitting_name(text);
    if (!fit.empty()) check(valid_short(fit) && fit.size() <= 12);
}

void name_directory(std::string_view text) {
    std::vector<std::string> host;
    for (size_t start = 0; start <= text.size() && host.size() < 64;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) host.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::sort(host.begin(), host.end());
    host.erase(std::unique(host.begin(), host.end()), host.end());
    const std::vector<std::string> shown = names::short_names(host);
    check(shown.size() == host.size());
    std::vector<std::string_view> given;
    given.reserve(shown.size());
    for (const std::string& n : shown) {
        if (n.empty()) continue;
        check(valid_short(n));
        given.push_back(n);
    }
    std::sort(given.begin(), given.end());
    check(std::adjacent_find(given.begin(), given.end()) == given.end());
}

void match_pattern(std::string_view text) {
    const size_t cut = std::min(text.find('\n'), text.size());
    names::fcb_name pattern{};
    if (!names::pattern_form(text.substr(0, cut), pattern)) return;
    for (char c : pattern) check(c == '?' || c == ' ' || c == '.' || names::is_name_char(static_cast<uint8_t>(c)));
    const std::string fit = names::fitting_name(cut < text.size() ? text.substr(cut + 1) : "");
    if (fit.empty()) return;
    const names::fcb_name form = names::name_form(fit);
    names::fcb_name any{};
    any.fill('?');
    check(names::matches(any, form));
    names::matches(pattern, form);
}

// The tree of drive E:, built once: names that fit, long ones, ones that clash once upper-cased,
// and links that stay inside or leave the drive.
struct tree {
    fuzz::machine_started machine;
    fuzz::scratch_dir root{"names", 'E'};
    fs::path canonical;
    tree() {
        const fs::path r = root.path;
        for (const char* d : {"ART", "art work", "Long Directory Name", "ART/NEW", "ART/NEW/DEEP"})
            fs::create_directories(r / d);
        for (const char* f : {"A.ANS", "a.ans.bak", "ART/B.ANS", "ART/b.ans", "ART/NEW/very long name.ans", "x"})
            testing_file(r / f);
        fs::create_symlink("/", r / "OUT");
        fs::create_symlink("ART", r / "IN");
        canonical = fs::canonical(r);
        check(pc::mount_drive('E', r));
    }
    static void testing_file(const fs::path& p) { check(::close(::open(p.c_str(), O_CREAT | O_WRONLY, 0644)) == 0); }
};

bool inside(const fs::path& root, const fs::path& p) {
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(p, ec);
    if (ec) return false;
    auto [r, q] = std::mismatch(root.begin(), root.end(), c.begin(), c.end());
    return r == root.end();
}

void resolve_path(std::string_view text) {
    static const tree t;
    const std::string path(text.substr(0, std::min(text.find('\0'), text.size())));
    pc::dos::location where;
    // A link that leaves the drive may be named, but only as a system entry, which nothing opens.
    if (pc::dos::resolve(path.c_str(), where) && where.drive == 'E' - 'A' && !(where.attrib & pc::fa::system))
        check(inside(t.canonical, pc::dos::host_path(where)));
    pc::setdisk('E' - 'A');
    if (pc::chdir(path.c_str()) == 0) {
        char cwd[80];
        if (pc::getcwd(cwd, sizeof cwd) != nullptr) {
            check(inside(t.canonical, pc::host_path_of(cwd)));
            check(pc::chdir(cwd) == 0);
        }
    }
    pc::chdir("E:\\");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] & 3) {
    case 0: fit_one(text); break;
    case 1: name_directory(text); break;
    case 2: match_pattern(text); break;
    default: resolve_path(text); break;
    }
    return 0;
}
