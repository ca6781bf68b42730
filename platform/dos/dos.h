// DOS services over the host file system: drives, directories, 8.3 names, searches, text streams,
// handles, heap blocks and program exit.
//
// Drive C: is the host's root directory; more drives are mounted from host directories. Every host
// entry is shown with an upper-case 8.3 name: one that already fits keeps it; others get a short
// name (LONGNA~1.ANS) assigned in a stable order. DOS paths are resolved component by component
// inside their drive and never leave it: every access goes through descriptors held for the
// drive's root and current directory, one name at a time, and a link is followed only while it
// stays on the drive. A current directory removed behind the program, or moved out of its drive,
// gives way to its nearest directory still on the drive (the drive's root at worst) when it is
// next searched, shown or named by "."; a name in it then names nothing, and ".." leaves it as it
// was. One moved elsewhere on its drive stays current, under the name it was entered by.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace pc {

// Attribute bits of a directory entry.
namespace fa {
constexpr uint8_t read_only = 0x01, hidden = 0x02, system = 0x04, label = 0x08, directory = 0x10, archive = 0x20;
}

// --- settings the host passes on -----------------------------------------------------------

// Archives (ZIP, LHA, RAR, 7z, CAB, tar) on the drives show as read-only folders; on unless the
// host turns it off. reset_dos turns it on again.
void show_archives_as_folders(bool on);
bool archives_as_folders();
// Every drive read-only: each entry shows the read-only bit and nothing is ever removed or
// written. Off unless the host turns it on; reset_dos turns it off again.
void make_drives_read_only(bool on);

// Bytes that opening entries of archives may still unpack, all archives together: each entry
// extracted spends what it unpacks, and one that would unpack more than is left fails to open,
// whatever its header says, leaving nothing. No limit unless set; reset_dos lifts it.
void set_unpack_budget(uint64_t bytes);
uint64_t unpack_budget_left();

// --- drives and directories ---------------------------------------------------------------

// Make `letter` (A-Z, either case) a drive whose root is the host directory `root`; its current
// directory becomes its root. Returns false when `root` is not a directory.
bool mount_drive(char letter, const std::filesystem::path& root);
// Make `letter` a drive whose root is the pack (an archive shown as a folder) the host file `pack`
// is, held as it was opened: whatever becomes of the file afterwards (removed, replaced, rewritten),
// the drive shows what the pack held then and never anything outside it. Returns false when `pack`
// is no such archive (or archives are not shown as folders).
bool mount_pack(char letter, const std::filesystem::path& pack);
// Forget the drive `letter`; when it was current, C: becomes current.
void unmount_drive(char letter);
// Close every file, free the heap, forget every search and drive, then mount C: on the host's
// root, with the host's current directory (as far as it can be shown in DOS form) as C:'s current
// directory and C: current.
void reset_dos();

int getdisk();           // current drive, 0 for A
int setdisk(int drive);  // select a drive; one that does not exist changes nothing; returns 26
// Full path of the current directory of the current drive ("C:\ART\NEW"), NUL-terminated, into
// `buffer` of `size` bytes. Returns `buffer`, or nullptr (buffer untouched) when it does not fit.
char* getcwd(char* buffer, int size);
// Change the current directory of the current drive (or of the drive the path names).
// 0 on success, -1 on failure.
int chdir(const char* path);
// Delete a file. 0 on success, -1 on failure (no such file, a directory, read-only, in an archive,
// on read-only drives, refused).
int unlink(const char* path);
// Delete's other way: the file `path` names moved into the user's trash, as the desktops keep it
// (freedesktop.org's: $XDG_DATA_HOME/Trash, else the trash at the top of the file's own
// filesystem), with the record a desktop's trash restores it by; renamed there, never copied.
// 0 when moved, -1 when it stays where it was: not a file Delete may take, or no trash on its
// filesystem that can take it.
int move_to_trash(const char* path);
// Whether Delete is refused as read-only for `path`: a file of an archive, on a drive made
// read-only, or with the read-only attribute.
bool is_read_only_file(const char* path);
// Whether `path` names an archive (itself, not a folder in it) whose listing stopped before its
// end, at damage or at the most entries listed: what came before is shown, the rest is missing.
bool archive_cut_short(const char* path);
// The files the archive `path` names (itself, not a folder in it) holds but does not show:
// links, hard links and devices (and names that name nothing), and names that cannot be read
// (bytes that are no UTF-8 under ZIP's UTF-8 flag). None for anything else.
struct left_out_files {
    uint32_t links = 0;
    uint32_t unnamed = 0;
};
left_out_files archive_left_out(const char* path);
// Where the entry `name` of the current folder, a folder of a pack, lies among the pack's
// entries, told without opening it: the ordinal of its header (-1 for a folder, which holds no
// data) and whether it is a pack itself, shown as a folder. A program that reads many files of
// a pack opens them fastest in the order of their headers: each open then reads on from where the
// one before it stopped. nullopt when the current folder is no folder of a pack, or has no `name`.
struct pack_place {
    int64_t header = -1;
    bool nested = false;
};
std::optional<pack_place> pack_place_of(const char* name);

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
// are skipped, so the searches with 23h and 33h never return system entries (FIFOs, sockets,
// devices, broken links, links leaving the drive); a volume label is never returned.
// "." and ".." come first outside a drive's root, then the entries by name. 0 on success, -1 when
// nothing (more) is found. Only the most recent searches are kept: a findnext on a long-abandoned
// record finds nothing.
int findfirst(const char* pattern, ffblk* block, int attributes);
int findnext(ffblk* block);

// --- text streams (fopen "r") ------------------------------------------------------------

// A text stream. The fields are the platform's; callers only pass the pointer around. Bytes
// between `next` and `limit` are ready to hand out, CR bytes already dropped, so fgetc is a
// compare and an increment.
struct stream {
    const uint8_t* next = nullptr;
    const uint8_t* limit = nullptr;
    int fd = -1;
    bool at_end = false;   // the end-of-file indicator
    bool failed = false;   // the error indicator
    bool drained = false;  // nothing more comes from the host: its end, a 1Ah or an error
    std::array<uint8_t, 32768> buffer;
};
// Open a regular file for reading in text mode ("r" or "rt"): CR bytes are dropped and the first
// 1Ah ends the file. Anything but a regular file fails, and opening never waits. nullptr on
// failure.
stream* fopen(const char* path, const char* mode);
// Refills the buffer and returns the next byte, or -1 (EOF) at the end or on error.
int refill_and_get(stream* s);
// Next byte, or -1 (EOF) at the end or on error.
inline int fgetc(stream* s) { return s->next < s->limit ? *s->next++ : refill_and_get(s); }
// Every byte ready in the buffer, text-mode rules applied as for fgetc (CR bytes dropped, nothing
// from the first 1Ah on), refilled first when it is empty; the stream moves past them all. Empty
// at the end of the file (the end-of-file indicator then set, as by fgetc) or after a failed read.
// For a reader that keeps its read position in a local, where no store of its own can alias it.
std::span<const uint8_t> take_ready(stream* s);
// At most size-1 bytes, stops after a line feed; NUL bytes of the file are copied as they are.
// nullptr (buffer untouched) when nothing could be read.
char* fgets(char* buffer, int size, stream* s);
int feof(stream* s);    // set by the read that found the end
int ferror(stream* s);  // set by a read that failed; reading then ends
int fclose(stream* s);  // 0, or -1 (EOF) for a pointer that is no open stream

// --- handles (int 21h 3Dh, 3Fh, 3Eh, 42h) -------------------------------------------------------

// Open read-only (regular files only). true and the handle on success; false (carry set) on
// failure, also when every handle is in use.
bool dos_open(const char* path, uint16_t* handle);
// Read up to `count` bytes (at most 49,152 are moved per call). false on error; `*got` bytes read,
// fewer than asked at the end of the file.
bool dos_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* got);
void dos_close(uint16_t handle);
// int 21h 42h: move the position by `offset` from the start (`how` 0), from where it is (1) or from
// the end (2); the new position into `*position`. A position past the end is taken, as DOS takes
// it (reads there find the end). false (carry set) for a bad handle or `how`, or a position
// before the start or past 4 GiB; the position then stays.
bool dos_seek(uint16_t handle, uint8_t how, int32_t offset, uint32_t* position);
int open_handle_count();  // for tests: handles and streams still open

// --- heap blocks ---------------------------------------------------------------------------

// A far-heap block of `bytes`, zero-filled, or nullptr when the heap cannot give it (or bytes is 0).
uint8_t* farmalloc(uint32_t bytes);
void farfree(uint8_t* block);         // nullptr or a pointer the heap did not give: nothing happens
void set_heap_limit(uint32_t bytes);  // total the heap can give (default 560 KiB)
uint32_t heap_in_use();

// --- exit ------------------------------------------------------------------------------------

// Exit statuses with a meaning across the programs and the host. A program's own begin at 0
// (marlview's are these two; tamblo's are its exit_status); the host's own lie above them.
namespace exit_status {
constexpr int success = 0;
constexpr int failure = 1;           // the program could not do what it was asked
constexpr int bad_usage = 2;         // an option, a value or an argument that is not taken
constexpr int internal_error = 70;   // EX_SOFTWARE: an exception reached the host's entry point
constexpr int snapshot_failed = 74;  // EX_IOERR: --snapshot could not be written
constexpr int keys_used_up = 124;    // as timeout(1): a key was waited for that nothing will type
// Ended by a signal (or by what stands for one: Ctrl-C, the window closed), as a shell tells it.
constexpr int by_signal(int signal_number) { return 128 + signal_number; }
}  // namespace exit_status

// Thrown by exit(): the host's entry point catches it, restores the host and returns the status.
struct program_exit {
    int status;
    bool by_itself = true;  // false when ended from outside (Ctrl-C, a signal, the window closed)
};
// End the program with `status`: streams and handles closed; the host is restored by the entry
// point that catches program_exit. Never returns.
[[noreturn]] void exit(int status);

// The DOS path of a host path on some drive ("C:\TMP\X"), or "" when none shows it. The drive
// with the deepest root that holds the path is used.
std::string dos_path_of(const std::filesystem::path& host_path);
// The host path a DOS path names, or "" when it names nothing.
std::filesystem::path host_path_of(const char* dos_path);
// The file name as DOS takes it, from a program's command line. A name DOS can resolve goes to it
// unchanged. Typed on the host, a path may also name a directory or file by its long host name,
// which DOS shows only by its short name: such a path is given in the DOS form of the host file it
// names, so that the file found is the one the user meant, never "File not found" for a file that
// is there.
std::string dos_path_of_argument(const char* argument);

}  // namespace pc
