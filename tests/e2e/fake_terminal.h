// A terminal of the test's own: the terminal side of a pseudo-terminal with a program on the
// other, keeping everything the program writes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace testing_support {

// The terminal side of a pseudo-terminal with a program on the other: everything it writes is
// kept, and what the test types goes to it.
class fake_terminal {
public:
    fake_terminal(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                  const std::vector<std::string>& env) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        const winsize size{25, 80, 0, 0};  // no pixels: the program asks the terminal for its cell
        ::ioctl(master_, TIOCSWINSZ, &size);
        const std::string slave = ::ptsname(master_);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // A session of its own with the pseudo-terminal as its controlling terminal.
            ::setsid();
            const int tty = ::open(slave.c_str(), O_RDWR);
            if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
            for (int fd = 0; fd < 3; ++fd) ::dup2(tty, fd);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
    }
    ~fake_terminal() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
    }
    fake_terminal(const fake_terminal&) = delete;
    fake_terminal& operator=(const fake_terminal&) = delete;

    bool started() const { return master_ >= 0 && pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& output() const { return output_; }
    void type(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }

    // Reads what the program writes until `ok` holds or `limit` passes; whether it held.
    bool read_until(const std::function<bool()>& ok, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!ok()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 10))) > 0) {
                char buffer[4096];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) output_.append(buffer, static_cast<size_t>(n));
            }
            reap();
        }
        return true;
    }
    bool wrote(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return read_until([&] { return output_.find(text) != std::string::npos; }, limit);
    }
    // `text` written after the first `at` bytes of the output.
    bool wrote_after(size_t at, const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return read_until([&] { return output_.find(text, at) != std::string::npos; }, limit);
    }
    // Whether it has ended, and how.
    std::optional<int> status() {
        reap();
        return status_;
    }
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        read_until([&] { return status_.has_value(); }, limit);
        return status_;
    }
    // Until it has read more than `before` bytes and waits for input with nothing else to do.
    bool wait_until_idle(uint64_t before, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return read_until(
                   [&] { return status_ || (bytes_read() > before && testing_support::waits_without_deadline(pid_)); },
                   limit) &&
               !status_;
    }
    // Until the program has stopped itself (state T), as it does on SIGTSTP once its terminal is
    // given back: a SIGCONT sent before that would be lost.
    bool wait_stopped(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        return read_until(
            [&] {
                std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
                std::string line;
                std::getline(stat, line);
                const size_t name_end = line.rfind(')');
                return name_end != std::string::npos && line.size() > name_end + 2 && line[name_end + 2] == 'T';
            },
            limit);
    }
    uint64_t bytes_read() const {
        std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
        std::string field;
        uint64_t value = 0;
        while (io >> field >> value) {
            if (field == "rchar:") return value;
        }
        return 0;
    }

private:
    void reap() {
        int st = 0;
        if (status_ || pid_ <= 0 || ::waitpid(pid_, &st, WNOHANG) != pid_) return;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        // What it wrote last (the terminal given back) may still wait to be read.
        for (pollfd p{master_, POLLIN, 0}; ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);) {
            char buffer[4096];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            output_.append(buffer, static_cast<size_t>(n));
        }
    }
    int master_ = -1;
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string output_;
};

}  // namespace testing_support
