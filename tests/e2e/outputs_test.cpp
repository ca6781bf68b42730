// Every file the programs write (--render=DIR/ and its mirrored packs, --render=OUT, --snapshot,
// tamblo's --dump-frames) against an output folder someone else has been into: links and FIFOs
// at the outputs' names, readers watching the names, a write cut short by the file size limit.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/archive_writer.h"
#include "support/fli_writer.h"
#include "support/process.h"
#include "support/requirement.h"

namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

// Art tall enough that its picture takes a few hundred kilobytes.
std::string tall_art() {
    std::string art;
    for (int line = 0; line < 300; ++line) {
        art += "\x1b[" + std::to_string(30 + line % 8) + ";" + std::to_string(40 + line * 3 % 8) + "m line " +
               std::to_string(line) + " \xdb\xb0\xb1\xb2 ";
        for (int c = 0x80; c < 0xbc; ++c) art += static_cast<char>(c);
        art += "\r\n";
    }
    return art;
}

// A run's folder: the inputs, an output folder `out`, and outside it a victim file and folder.
struct scene {
    testing_support::temp_dir dir;
    const fs::path out = dir / "out", in = dir / "in", victim = dir / "victim" / "precious.txt",
                   victim_dir = dir / "victimdir";
    scene() {
        fs::create_directories(out);
        fs::create_directories(in);
        fs::create_directories(victim.parent_path());
        fs::create_directories(victim_dir);
        write_file(victim, "precious");
        write_file(in / "ART.ANS", tall_art());
        write_file(in / "OTHER.ANS", "\x1b[1;32mthe other piece");
        write_file(in / "THEPACK.ZIP", testing_support::archive_bytes(
                                           {{"Y.ANS", "\x1b[44mwhy"}, {"SUB/", "", true}, {"SUB/X.ANS", tall_art()}}));
        testing_support::fli::write(in / "ANIM.FLI", testing_support::fli::two_frames());
        write_file(dir / "keys.txt", "<Esc>");
    }
    fs::path at(const std::string& relative) const { return out / relative; }
};

// One way the programs write outputs: the run, what it writes, and the place a test attacks.
struct writer {
    const char* what;
    std::function<std::vector<std::string>(const scene&)> args;
    std::vector<std::string> outputs;  // beneath `out`
    std::string target;                // the output, or folder of outputs, attacked
    bool folder = false;               // whether `target` is a folder of outputs
    int refused_status = 1;            // the run's status when the target is refused
};

const std::vector<writer>& writers() {
    static const std::vector<writer> all = {
        {"a batch's file",
         [](const scene& s) {
             return std::vector<std::string>{MARLVIEW_EXE, "--render=" + s.out.string() + "/",
                                             (s.in / "ART.ANS").string(), (s.in / "OTHER.ANS").string()};
         },
         {"ART.ANS.png", "OTHER.ANS.png"},
         "ART.ANS.png"},
        {"a batch's folder of a pack",
         [](const scene& s) {
             return std::vector<std::string>{MARLVIEW_EXE, "--render=" + s.out.string() + "/",
                                             (s.in / "THEPACK.ZIP").string()};
         },
         {"THEPACK.ZIP/Y.ANS.png", "THEPACK.ZIP/SUB/X.ANS.png"},
         "THEPACK.ZIP",
         true},
        {"a batch's sub-folder of a pack",
         [](const scene& s) {
             return std::vector<std::string>{MARLVIEW_EXE, "--render=" + s.out.string() + "/",
                                             (s.in / "THEPACK.ZIP").string()};
         },
         {"THEPACK.ZIP/Y.ANS.png", "THEPACK.ZIP/SUB/X.ANS.png"},
         "THEPACK.ZIP/SUB",
         true},
        {"a single render",
         [](const scene& s) {
             return std::vector<std::string>{MARLVIEW_EXE, "--render=" + (s.out / "ONE.png").string(),
                                             (s.in / "ART.ANS").string()};
         },
         {"ONE.png"},
         "ONE.png"},
        {"a snapshot",
         [](const scene& s) {
             return std::vector<std::string>{MARLVIEW_EXE, "--display=headless",
                                             "--keys=" + (s.dir / "keys.txt").string(),
                                             "--snapshot=" + (s.out / "SHOT.png").string()};
         },
         {"SHOT.png"},
         "SHOT.png",
         false,
         74},
        {"frames",
         [](const scene& s) {
             return std::vector<std::string>{TAMBLO_EXE, "--dump-frames=" + s.out.string(),
                                             (s.in / "ANIM.FLI").string(), "0"};
         },
         {"0001.png", "0001.raw", "0002.png", "0002.raw"},
         "0002.png",
         false,
         9},
    };
    return all;
}

// What may be waiting at the target. `kind` is what a refusal calls it, "" for what the output
// replaces.
struct attack {
    const char* what;
    std::function<void(const scene&, const fs::path& at)> place;
    const char* kind;
    bool for_folders;
};

const std::vector<attack> attacks = {
    {"a link to a file outside", [](const scene& s, const fs::path& at) { fs::create_symlink(s.victim, at); }, "a link",
     true},
    {"a link to a folder outside",
     [](const scene& s, const fs::path& at) { fs::create_directory_symlink(s.victim_dir, at); }, "a link", true},
    {"a FIFO", [](const scene&, const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "a FIFO", true},
    {"a hard link to a file outside", [](const scene& s, const fs::path& at) { fs::create_hard_link(s.victim, at); },
     "", false},
};

// Every name beneath `root` but the folders, relative to it.
std::set<std::string> names_beneath(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!fs::is_directory(e.symlink_status())) out.insert(e.path().lexically_relative(root).string());
    return out;
}

// Names beginning with '.' beneath `root`: the programs' temporaries, which must not outlive a run.
std::vector<std::string> hidden_beneath(const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().starts_with('.')) out.push_back(e.path().string());
    return out;
}

constexpr int run_timeout_s = 30;  // a run that meets a FIFO it opens waits for ever

TEST(Outputs, NothingAlreadyInTheFolderLeadsAnOutputOutOfItOrStopsTheRun) {
    for (const writer& w : writers()) {
        for (const attack& a : attacks) {
            if (w.folder && !a.for_folders) continue;
            SCOPED_TRACE(std::string(w.what) + ", " + a.what);
            scene s;
            if (w.target.find('/') != std::string::npos) fs::create_directories(s.at(w.target).parent_path());
            a.place(s, s.at(w.target));
            const fs::file_type before = fs::symlink_status(s.at(w.target)).type();
            const auto r = run_program(w.args(s), s.dir.path(), run_timeout_s);
            if (r.timed_out) {
                ADD_FAILURE() << "the run waited on what was at " << w.target;
                continue;
            }
            EXPECT_EQ(read_file(s.victim), "precious");
            EXPECT_TRUE(fs::is_empty(s.victim_dir));
            const std::string kind = a.kind;
            if (kind.empty()) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.at(w.target))));
                EXPECT_EQ(fs::hard_link_count(s.at(w.target)), 1u);
            } else {
                EXPECT_EQ(r.status, w.refused_status) << r.err;
                const std::string says = (w.folder ? "cannot make the folder " : "cannot write ") +
                                         s.at(w.target).string() + ": it is " + kind + ", not a " +
                                         (w.folder ? "folder" : "file");
                EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
                EXPECT_EQ(fs::symlink_status(s.at(w.target)).type(), before) << "left as it was";
            }
            // The outputs not in the way are written all the same (a run of frames ends at the first
            // it cannot write).
            for (const std::string& o : w.outputs) {
                const bool beside = !o.starts_with(w.target) && std::string(w.what) != "frames";
                if (beside) {
                    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.at(o)))) << o;
                }
            }
            EXPECT_EQ(hidden_beneath(s.out), std::vector<std::string>{});
        }
    }
}

// How a run is started: with nameless temporaries (the usual way) or, with /proc covered in a
// mount namespace of its own, with the hidden named ones the writer falls back on.
enum class temporaries { nameless, named };
const char* name_of(temporaries t) { return t == temporaries::nameless ? "Nameless" : "NamedWithoutProc"; }
void PrintTo(temporaries t, std::ostream* os) { *os << name_of(t); }

struct run_how {
    bool cover_proc = false;
    int size_limit_blocks = 0;  // the shell's ulimit -f, in 512-byte blocks; 0 for none
    bool ignore_size_signal = false;
};

std::vector<std::string> command(const std::vector<std::string>& args, const run_how& how) {
    std::string script;
    if (how.cover_proc) script += "mount -t tmpfs none /proc && ";
    if (how.ignore_size_signal) script += "trap '' XFSZ && ";
    if (how.size_limit_blocks) script += "ulimit -f " + std::to_string(how.size_limit_blocks) + " && ";
    script += "exec \"$@\"";
    std::vector<std::string> out = {"/bin/sh", "-c", script, "sh"};
    if (how.cover_proc) out.insert(out.begin(), {"/usr/bin/unshare", "-m", "-r"});
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

struct OutputsWhole : ::testing::TestWithParam<temporaries> {
    void SetUp() override {
        if (GetParam() != temporaries::named) return;
        if (!fs::exists("/usr/bin/unshare")) return testing_support::missing("unshare is not installed (util-linux)");
        if (run_program(command({"/bin/true"}, {.cover_proc = true})).status != 0)
            GTEST_SKIP() << "no mount namespace may be made here";
    }
    run_how how() const { return {.cover_proc = GetParam() == temporaries::named}; }
};

// Inotify on a folder: what happened to each name in it.
class name_watch {
public:
    name_watch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~name_watch() { ::close(fd_); }
    name_watch(const name_watch&) = delete;
    name_watch& operator=(const name_watch&) = delete;
    void add(const fs::path& folder, const std::string& relative) {
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
        ASSERT_GE(wd, 0) << folder;
        folders_[wd] = relative;
    }
    // Each name's events since the watch began, the folder's relative path before it.
    std::map<std::string, std::vector<uint32_t>> events() {
        std::map<std::string, std::vector<uint32_t>> out;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                EXPECT_EQ(e->mask & IN_Q_OVERFLOW, 0u) << "events were lost";
                if (e->len > 0) out[folders_[e->wd] + e->name].push_back(e->mask & ~IN_ISDIR);
                p += sizeof(inotify_event) + e->len;
            }
        }
        return out;
    }

private:
    int fd_;
    std::map<int, std::string> folders_;
};

// A reader looking at an output's name sees nothing, then the whole file: the name comes only by
// a rename, never by creating or writing the file under it.
TEST_P(OutputsWhole, EachOutputAppearsOnlyByARenameIntoItsName) {
    for (const writer& w : writers()) {
        if (w.target == "THEPACK.ZIP") continue;  // the same run as the sub-folder's
        SCOPED_TRACE(w.what);
        scene s;
        name_watch watch;
        for (const std::string& o : w.outputs) fs::create_directories(s.at(o).parent_path());
        watch.add(s.out, "");
        if (w.folder) {
            watch.add(s.out / "THEPACK.ZIP", "THEPACK.ZIP/");
            watch.add(s.out / "THEPACK.ZIP/SUB", "THEPACK.ZIP/SUB/");
        }
        const auto r = run_program(command(w.args(s), how()), s.dir.path(), run_timeout_s);
        ASSERT_EQ(r.status, 0) << r.err;
        std::map<std::string, std::vector<uint32_t>> seen = watch.events();
        for (const std::string& o : w.outputs) {
            EXPECT_EQ(seen[o], std::vector<uint32_t>{IN_MOVED_TO}) << o;
            EXPECT_TRUE(fs::is_regular_file(s.at(o))) << o;
        }
        // Bytes go to a temporary with no name at all, where it can be had.
        bool written_under_a_hidden_name = false;
        for (const auto& [name, masks] : seen) {
            if (fs::path(name).filename().string().starts_with('.'))
                for (uint32_t mask : masks) written_under_a_hidden_name |= (mask & IN_MODIFY) != 0;
        }
        EXPECT_EQ(written_under_a_hidden_name, GetParam() == temporaries::named);
        EXPECT_EQ(hidden_beneath(s.out), std::vector<std::string>{});
    }
}

// A run stopped by the file size limit, by its signal (killed) or by the write failing (the signal
// ignored): every file left under an output's name is the whole one a run with no limit writes,
// and no temporary is left behind.
TEST_P(OutputsWhole, AWriteCutShortLeavesNoPartOfAnOutput) {
    constexpr int limit_blocks = 4;  // 2 KiB: below the largest output of every run
    for (const bool killed : {true, false}) {
        // A killed run cannot remove a named temporary: only a nameless one is sure to go.
        if (killed && GetParam() == temporaries::named) continue;
        for (const writer& w : writers()) {
            if (w.target == "THEPACK.ZIP") continue;
            SCOPED_TRACE(std::string(w.what) + (killed ? ", killed" : ", the write failing"));
            scene whole, cut;
            const auto full = run_program(w.args(whole), whole.dir.path(), run_timeout_s);
            ASSERT_EQ(full.status, 0) << full.err;
            size_t largest = 0;
            for (const std::string& o : w.outputs) largest = std::max<size_t>(largest, fs::file_size(whole.at(o)));
            ASSERT_GT(largest, size_t{limit_blocks} * 1024) << "a limit the outputs stay under tests nothing";

            run_how how_cut = how();
            how_cut.size_limit_blocks = limit_blocks;
            how_cut.ignore_size_signal = !killed;
            const auto r = run_program(command(w.args(cut), how_cut), cut.dir.path(), run_timeout_s);
            EXPECT_NE(r.status, 0) << "the limit did not stop the run";
            if (!killed) {
                EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
            }
            for (const std::string& name : names_beneath(cut.out)) {
                ASSERT_TRUE(fs::exists(whole.at(name))) << name;
                EXPECT_EQ(read_file(cut.at(name)), read_file(whole.at(name))) << name << " is cut short";
            }
            EXPECT_EQ(hidden_beneath(cut.out), std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, OutputsWhole, ::testing::Values(temporaries::nameless, temporaries::named),
                         [](const ::testing::TestParamInfo<temporaries>& p) { return name_of(p.param); });

}  // namespace
