// Files the programs write on the host (pictures, text, JSON, snapshots, frames), each inside a
// folder held open: what is already in the folder never decides where the bytes go.
//
// The folder is opened once, by the path the user gave (links in that path are the user's
// choice). Beneath it every step is one name through the held descriptor: a sub-folder is made
// and opened without following a link, and a file is written to a temporary that has no name (or a
// hidden one, where the file system cannot make a nameless one or /proc is not there to name it
// by) and then renamed into place; the two halves may be apart (staged_output). So:
// nothing outside the folder is ever written; a reader sees the old file or the whole new one,
// never a part; a write that fails leaves no temporary behind, and neither does a run killed while
// writing, but for the instant between naming the temporary and the rename. Only a regular file
// (or nothing) at an output's name is replaced; a link, folder, FIFO, socket or device there is
// refused with a message and left as it is, and a link, file, FIFO, socket or device where a
// sub-folder goes likewise.
#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace pc {

namespace dos {
struct host_fd;
}

// An output's bytes written where no name shows them (a file with no name, or a hidden
// temporary), waiting for place() to put them under the output's name. Outputs made side by side
// are so put in an order of the caller's. One never placed is removed as it goes.
class staged_output {
public:
    staged_output() = default;
    staged_output(staged_output&& other) noexcept;
    staged_output& operator=(staged_output&& other) noexcept;
    ~staged_output();

    // The bytes as the output, as output_folder::write puts them, once. false with `error` set,
    // nothing then left under the name but what was there before.
    bool place(std::string& error);

private:
    friend class output_folder;
    bool fail(const std::string& why, std::string& error);
    void drop();
    std::shared_ptr<const dos::host_fd> dir_;
    std::filesystem::path path_;  // for messages
    std::string name_;
    int fd_ = -1;       // the file with no name, open
    std::string temp_;  // or the hidden temporary's name
};

class output_folder {
public:
    // The host folder `path` as named, made with its parents first when `make` asks and it is
    // missing. nullopt with `error` set ("cannot make the folder DIR: ...", "cannot open the
    // folder DIR: ...").
    static std::optional<output_folder> open(const std::filesystem::path& path, bool make, std::string& error);

    // The sub-folder `name` (a single name), made when missing. nullopt with `error` set when
    // something else is there or it cannot be made.
    std::optional<output_folder> folder(const std::string& name, std::string& error) const;

    // `bytes` as the file `name` (a single name) of the folder, whole, replacing a regular file
    // of that name. false with `error` set ("cannot write DIR/NAME: ..."); nothing is then left
    // under that name but what was there before. Safe to call from several threads at once.
    bool write(const std::string& name, std::span<const uint8_t> bytes, std::string& error) const;
    // The first half of write(): `bytes` written for the file `name`, not yet under it. nullopt
    // with `error` set. Safe to call from several threads at once.
    std::optional<staged_output> stage(const std::string& name, std::span<const uint8_t> bytes,
                                       std::string& error) const;

    // When the regular file `name` of the folder was last changed, in nanoseconds since 1970;
    // nullopt when there is none (nothing, or a link, folder, FIFO, ... at that name). A rerun
    // compares it with its source's to leave an up-to-date output alone.
    std::optional<int64_t> modified(const std::string& name) const;
    // Whether the regular file `name` of the folder holds exactly `bytes`, so that writing them
    // again would change nothing. A link is never followed.
    bool holds(const std::string& name, std::span<const uint8_t> bytes) const;

    // The folder's path as it was named, for messages.
    const std::filesystem::path& path() const { return path_; }

private:
    friend bool write_output_file(const std::filesystem::path&, std::span<const uint8_t>, std::string&);
    output_folder(std::shared_ptr<const dos::host_fd> dir, std::filesystem::path path)
        : dir_(std::move(dir)), path_(std::move(path)) {}
    std::shared_ptr<const dos::host_fd> dir_;
    std::filesystem::path path_;
};

// `bytes` as the file `path` names, written as output_folder::write does into the folder that
// holds it (opened as named, never made). false with `error` set.
bool write_output_file(const std::filesystem::path& path, std::span<const uint8_t> bytes, std::string& error);

}  // namespace pc
