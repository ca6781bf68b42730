// DOS services over the host file system: drives, directories, 8.3 names, searches, text streams,
// handles, heap blocks and program exit.
//
// Drive C: is the host's root directory; more drives are mounted from host directories. Every host
// entry is shown with an upper-case 8.3 name: one that already fits keeps it; others get a short
// name (LONGNA~1.ANS) assigned in a stable order. DOS paths are resolved component by component
// inside their drive and never leave it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace pc {

// Attribute bits of a directory entry.
namespace fa {
constexpr uint8_t read_only = 0x01, hidden = 0x02, system = 0x04, label = 0x08, directory = 0x10,
                  archive = 0x20;
}

// --- drives and directories ---------------------------------------------------------------

// Make `letter` (A-Z) a drive whose root is the host directory `root`; its current directory
// becomes its root. Returns false when `root` is not a directory.
bool mount_drive(char letter, const std::filesystem::path& root);
// Unmount everything and mount C: on the host's root, with the host's current directory (as far as
// it can be shown in DOS form) as C:'s current directory and C: current.
void reset_dos();

int getdisk();              // current drive, 0 for A
int setdisk(int drive);     // select a drive; one that does not exist changes nothing; returns 26
// Full path of the current directory of the current drive ("C:\ART\NEW"), NUL-terminated, into
// `buffer` of `size` bytes. Returns `buffer`, or nullptr (buffer untouched) when it does not fit.
char* getcwd(char* buffer, int size);
// Change the current directory of the current drive (or of the drive the path names).
// 0 on success, -1 on failure.
int chdir(const char* path);
// Delete a file. 0 on success, -1 on failure (no such file, a directory, read-only, refused).
int unlink(const char* path);

// --- searches ------------------------------------------------------------------------------

struct ffblk {
    uint8_t ff_attrib = 0;
    uint32_t ff_fsize = 0;
    char ff_name[13] = {};
    // Search state, private to the platform.
    uint32_t search_id = 0;
    uint32_t next_index = 0;
};
// DOS find first / find next. The pattern is a file-name pattern for the current directory
// (* and ? matched as DOS matches them against 8.3 names); one with a drive or a directory part
// finds nothing. Entries whose attribute has bits outside `attributes` (hidden, system, directory)
// are skipped; system entries (FIFOs, sockets, devices, broken links) are never returned.
// "." and ".." come first outside a drive's root, then the entries by name. 0 on success.
int findfirst(const char* pattern, ffblk* block, int attributes);
int findnext(ffblk* block);

// --- text streams (fopen "r") ------------------------------------------------------------

struct stream;
// Open a regular file for reading in text mode: CR bytes are dropped and the first 1Ah ends
// the file. Anything but a regular file fails. nullptr on failure.
stream* fopen(const char* path, const char* mode);
int fgetc(stream* s);                         // next byte, or -1 (EOF) at the end or on error
char* fgets(char* buffer, int size, stream* s);  // at most size-1 bytes, stops after a line feed
int feof(stream* s);
int ferror(stream* s);
int fclose(stream* s);

// --- handles (int 21h 3Dh, 3Fh, 3Eh) ----------------------------------------------------------

// Open read-only. true and the handle on success; false (carry set) on failure.
bool dos_open(const char* path, uint16_t* handle);
// Read up to `count` bytes (at most 49,152 are moved per call). false on error; `*got` bytes read.
bool dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* got);
void dos_close(uint16_t handle);
int open_handle_count();  // for tests: handles and streams still open

// --- heap blocks ---------------------------------------------------------------------------

// A far-heap block of `bytes`, or nullptr when the heap cannot give it.
uint8_t* farmalloc(uint32_t bytes);
void farfree(uint8_t* block);
void set_heap_limit(uint32_t bytes);  // total the heap can give (default 560 KiB)
uint32_t heap_in_use();

// --- exit ------------------------------------------------------------------------------------

// Thrown by exit(): the host's entry point catches it, restores the host and returns the status.
struct program_exit {
    int status;
    bool by_itself = true;  // false when ended from outside (Ctrl-C, a signal, the window closed)
};
// End the program with `status`: streams closed, host restored first. Never returns.
[[noreturn]] void exit(int status);

// The DOS path of a host path on some drive ("C:\TMP\X"), or "" when none shows it.
std::string dos_path_of(const std::filesystem::path& host_path);
// The host path a DOS path names, or "" when it names nothing.
std::filesystem::path host_path_of(const char* dos_path);

}  // namespace pc
