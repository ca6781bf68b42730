// --render=DIR/ while what it walks changes under it: a pack removed or replaced, a folder
// removed, each once the walk is inside it. Whatever happens, nothing outside the argument given
// is rendered; a pack keeps showing what it held when the walk began, and a folder that went
// away stops its walk, counted as a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/process.h"

namespace display_tests {
namespace {

namespace fs = std::filesystem;
using testing_support::archive_bytes;
using testing_support::archive_item;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

constexpr int files_in_a = 300;
const std::string host_secret = "SECRET OF THE HOST";

std::string name_in_a(int i) {
    std::string n = std::to_string(i);
    return "A/F" + std::string(3 - n.size(), '0') + n + ".ANS";
}

// Many files in A, then a folder named as a host folder beside the pack is; `filler` bytes of
// busy data make it a pack read from its file rather than whole.
std::string walked_pack(size_t filler) {
    std::vector<archive_item> items;
    for (int i = 0; i < files_in_a; ++i) items.push_back({name_in_a(i), "piece " + std::to_string(i)});
    items.push_back({"OUTSIDE/Y.ANS", "in the pack"});
    std::string busy;
    std::mt19937 rng(1);
    for (size_t i = 0; i < filler; ++i) busy += static_cast<char>(0x21 + rng() % 94);
    if (filler > 0) items.push_back({"Z/FILLER.TXT", busy});
    return archive_bytes(items);
}

// Every file beneath `root` with its contents.
std::vector<std::pair<std::string, std::string>> outputs(const fs::path& root) {
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) out.emplace_back(e.path().lexically_relative(root).string(), read_file(e.path()));
    return out;
}

enum class change { pack_removed, pack_replaced, folder_removed };

struct changed_run {
    testing_support::run_result result;
    bool changed_while_walking = false;
};

// Renders `argument` into `out` and makes `what` happen once the first file of A is written.
changed_run render_while(change what, const fs::path& argument, const fs::path& out) {
    auto run = std::async(std::launch::async, [&] {
        return run_program({MARLVIEW_EXE, "--render=" + out.string() + "/", "--render-format=txt", argument.string()});
    });
    const fs::path first = out / argument.filename() / (name_in_a(0) + ".txt");
    changed_run r;
    while (run.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        if (!fs::exists(first)) continue;
        if (what == change::pack_replaced) {
            write_file(argument.string() + ".new", archive_bytes({{"OTHER.ANS", "another pack"}}));
            fs::rename(argument.string() + ".new", argument);
        } else {
            fs::remove_all(what == change::folder_removed ? argument / "A" : argument);
        }
        r.changed_while_walking = run.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        break;
    }
    r.result = run.get();
    return r;
}

TEST(RenderWhileChanging, AWalkNeverLeavesTheArgumentItWasGiven) {
    struct {
        const char* what;
        change how;
        size_t filler;
    } rows[] = {
        {"a small pack removed", change::pack_removed, 0},
        {"a small pack replaced", change::pack_replaced, 0},
        {"a large pack removed", change::pack_removed, 100000},
        {"a folder removed", change::folder_removed, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        bool seen = false;
        // The change must land while the walk is inside A; a machine too slow to start in time
        // gets a few more tries.
        for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
            testing_support::temp_dir dir;
            fs::create_directories(dir / "in/OUTSIDE");
            write_file(dir / "in/OUTSIDE/SECRET.ANS", host_secret);
            fs::path argument = dir / "in/P.ZIP";
            if (row.how == change::folder_removed) {
                argument = dir / "in/art";
                for (int i = 0; i < files_in_a; ++i) {
                    fs::create_directories((argument / name_in_a(i)).parent_path());
                    write_file(argument / name_in_a(i), "piece " + std::to_string(i));
                }
            } else {
                write_file(argument, walked_pack(row.filler));
                ASSERT_EQ(fs::file_size(argument) > 65536, row.filler > 0);  // read whole, or from the file
            }
            const fs::path out = dir / "out";
            const changed_run r = render_while(row.how, argument, out);
            // A folder removed after the walk left it changes nothing the walk did.
            const bool too_late = r.result.out.find("rendered " + std::to_string(files_in_a) + " of " +
                                                    std::to_string(files_in_a) + " files") != std::string::npos;
            seen = r.changed_while_walking && !(row.how == change::folder_removed && too_late);
            if (!seen) continue;
            for (const auto& [name, bytes] : outputs(out))
                EXPECT_EQ(bytes.find(host_secret), std::string::npos) << name << " comes from outside the argument";
            const std::string top = argument.filename().string() + "/";
            if (row.how == change::folder_removed) {
                EXPECT_EQ(r.result.status, 1);
                EXPECT_NE(r.result.err.find("\"" + (argument / "A").string() + "\" changed while it was walked"),
                          std::string::npos)
                    << r.result.err;
                for (const auto& [name, bytes] : outputs(out)) EXPECT_TRUE(name.starts_with(top + "A/")) << name;
                continue;
            }
            // The pack's drive holds the pack as it was opened: all of it renders, as it was.
            EXPECT_EQ(r.result.status, 0) << r.result.err;
            std::set<std::string> expected = {top + "OUTSIDE/Y.ANS.txt"};
            for (int i = 0; i < files_in_a; ++i) expected.insert(top + name_in_a(i) + ".txt");
            if (row.filler > 0) expected.insert(top + "Z/FILLER.TXT.txt");
            std::set<std::string> written;
            for (const auto& [name, bytes] : outputs(out)) written.insert(name);
            EXPECT_EQ(written, expected);
            EXPECT_EQ(read_file(out / top / "OUTSIDE/Y.ANS.txt").substr(0, 11), "in the pack");
        }
        EXPECT_TRUE(seen) << "the change never landed while the walk was inside A";
    }
}

}  // namespace
}  // namespace display_tests
