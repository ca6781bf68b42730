/*
 * Gives tests temporary folders, a private trash, file helpers, a way to run a program with its
 * output captured, and probes of another process through /proc. trash_of_tests is built with the
 * statics and changes the environment, which programs started by run_program inherit. For typed
 * input, a test notes bytes_read, sends its bytes and calls wait_until_idle, which repeats its
 * check through wait_until.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace testing_support {

temp_dir::temp_dir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("marltest-" + std::to_string(rd()) + std::to_string(::getpid()));
        std::error_code ec;
        // True only when the folder was newly made, so a name already taken leads to another draw
        // and two tests do not share a folder.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
}

temp_dir::~temp_dir() {
    std::error_code ec;
    // Make everything writable again first, so read-only fixtures can be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator opens a folder only on the next increment, so the permission added here
        // lets it go in.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    }
    // The walk does not visit the root itself, and removing entries needs write permission on
    // their folder.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

namespace {
// Every test process, and every program it starts, deletes into a trash of its own, never the
// user's: $XDG_DATA_HOME names a temporary folder for the whole run.
struct own_trash {
    temp_dir data;
    own_trash() { ::setenv("XDG_DATA_HOME", data.path().c_str(), 1); }
};
const own_trash trash_of_tests;
}  // namespace

std::filesystem::path test_trash() { return trash_of_tests.data.path() / "Trash"; }

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

run_result run_program(const std::vector<std::string>& args, const std::filesystem::path& cwd, int timeout_s) {
    run_result r;
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return r;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();  // no controlling terminal: the programs must not touch the test's terminal
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        // Only 0, 1 and 2 stay open: a daemon the program starts must not hold our pipes.
        for (int fd : {devnull, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            if (fd > 2) ::close(fd);
        // _exit skips the destructors of statics: run in the child, that of trash_of_tests would
        // delete the folder the parent still uses.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    // Both pipes are watched together: a child blocked on a full stderr pipe could otherwise never
    // finish its stdout.
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    // Ends when both pipes report end of file, which comes once no process holds their write ends;
    // that is why the parent closed its own copies.
    while (open_fds > 0) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            r.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        // Zero is a timeout and -1 may be an interrupted call; both go back to the deadline test.
        if (::poll(fds, 2, static_cast<int>(left)) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll ignores negative descriptors, so a finished pipe drops out of the set.
                fds[i].fd = -1;
                --open_fds;
            } else {
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A signal shows as a shell would give it: SIGKILL after a timeout makes 128 + 9 = 137.
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

std::filesystem::path corpus_dir() {
    std::filesystem::path p = MARL_CORPUS_DIR;
    std::error_code ec;
    return std::filesystem::is_directory(p, ec) ? p : std::filesystem::path{};
}

std::filesystem::path source_dir() { return MARL_SOURCE_DIR; }

bool waits_without_deadline(int pid) {
    // /proc's syscall line: the call's number, then its arguments; poll's third is the timeout
    // in ms (-1 for none), ppoll's the pointer to one (0 for none).
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, fds, count, timeout;
    // A process that is not in a call has a shorter line, so reading the fourth field fails.
    if (!(in >> number >> fds >> count >> timeout)) return false;
    if (number == std::to_string(SYS_ppoll)) return timeout == "0x0";
#ifdef SYS_poll
    // The int -1 may show with its upper 32 bits clear or set.
    if (number == std::to_string(SYS_poll)) return timeout == "0xffffffff" || timeout == "0xffffffffffffffff";
#endif
    return false;
}

uint64_t bytes_read(int pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string field;
    uint64_t value = 0;
    while (io >> field >> value)
        if (field == "rchar:") return value;
    // Without a counter from /proc the answer is 0, and wait_until_idle then runs to its limit and
    // fails.
    return 0;
}

bool wait_until_idle(int pid, uint64_t read_before, std::chrono::milliseconds limit) {
    // Read first: a wait seen before the typed bytes were taken is the one they end.
    return wait_until([&] { return bytes_read(pid) > read_before && waits_without_deadline(pid); }, limit,
                      std::chrono::milliseconds(5));
}

bool wait_until(const std::function<bool()>& ok, std::chrono::milliseconds limit, std::chrono::milliseconds step) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Tested before the deadline, so the condition gets one try even with a limit of 0.
        if (ok()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(step);
    }
}

}  // namespace testing_support
