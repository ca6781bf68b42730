// What the fuzz targets share: one headless machine per process on the virtual clock, and one
// input file that the real DOS open path reads. The file lives in a directory of its own on tmpfs,
// mounted as drive D:, so opening it resolves one short path in a one-entry directory; each input
// is written over the same file through a descriptor kept open, so nothing is set up per input.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/dos/dos.h"
#include "platform/host/host.h"
#include "platform/pc/clock.h"

namespace fuzz {

inline void check(bool ok) {
    if (!ok) std::abort();
}

// tmpfs when the host has it, so writing an input never reaches a disk.
inline std::filesystem::path scratch_root() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// A headless machine with no display and no keys, C: on the host root, the local zone named once
// as the programs name it.
inline void start_machine() {
    pc::clock::name_local_time_zone();
    pc::host::set_backend(nullptr);
    pc::clock::use_virtual();
    pc::reset_dos();
}

// Removes the scratch directories of fuzz processes that are gone: one that crashed, or was
// killed, never ran its destructors.
inline void remove_stale_scratch() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_root(), ec)) {
        const std::string name = entry.path().filename().string();
        const size_t dash = name.rfind('-');
        if (!name.starts_with("marl-fuzz-") || dash == std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str() + dash + 1, nullptr, 10));
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove_all(entry.path(), ec);
    }
}

// A directory of the target's own, removed with the process; mounted as `drive`.
struct scratch_dir {
    std::filesystem::path path;
    scratch_dir(const std::string& target, char drive) {
        remove_stale_scratch();
        path = scratch_root() / ("marl-fuzz-" + target + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        check(pc::mount_drive(drive, path));
    }
    ~scratch_dir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
};

struct machine_started {
    machine_started() { start_machine(); }
};

struct input_file {
    machine_started machine;
    scratch_dir dir;
    std::string dos_name;  // "D:\INPUT.ANS"
    int fd = -1;

    input_file(const std::string& target, const char* name) : dir(target, 'D') {
        fd = ::open((dir.path / name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        check(fd >= 0);
        dos_name = std::string("D:\\") + name;
        // The input changes every run, so telling whether it is an archive would read it through
        // libarchive every time; only the archive target wants that, and turns it back on.
        pc::show_archives_as_folders(false);
    }
    ~input_file() { ::close(fd); }
    input_file(const input_file&) = delete;
    input_file& operator=(const input_file&) = delete;

    // The file removed and another of `data` put under its name: a new file, as when a pack is
    // replaced on the host; later writes go to the new one.
    void replace(const uint8_t* data, size_t size) {
        const std::filesystem::path path = dir.path / dos_name.substr(3);
        check(::unlink(path.c_str()) == 0);
        ::close(fd);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        check(fd >= 0);
        file_size = 0;
        write(data, size);
    }

    // The file's bytes become exactly `data`; it is cut only when the last input was longer.
    void write(const uint8_t* data, size_t size) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            check(n > 0);
            done += static_cast<size_t>(n);
        }
        if (size < file_size) check(::ftruncate(fd, static_cast<off_t>(size)) == 0);
        file_size = size;
    }

private:
    size_t file_size = 0;
};

}  // namespace fuzz
