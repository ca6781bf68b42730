// The page is built without libarchive: no file is an archive there, so every archive stays a
// file, and --read-only still holds for the drives. The native build reads archives in
// platform/dos_archive.cpp instead of this file.
#include "platform/dos.h"
#include "platform/dos_archive.h"

namespace pc::dos {
namespace {
bool read_only = false;
}  // namespace

bool archives_shown() { return false; }
bool drives_read_only() { return read_only; }
bool is_archive_file(int, const std::string&, const struct stat&) { return false; }
archive_ref open_archive_file(int, const std::string&, const struct stat&) { return nullptr; }
archive_ref open_nested(const archive_ref&, uint32_t) { return nullptr; }
int extract_entry(const opened_archive&, uint32_t) { return -1; }
uint8_t attributes_of_node(const archive_node&) { return fa::read_only; }
std::vector<dir_entry> list_folder(const level&) { return {}; }
bool list_archive(int, int, std::vector<archive_node>&, bool*) { return false; }
bool starts_archive(std::span<const uint8_t>) { return false; }
void reset_archives() { read_only = false; }

}  // namespace pc::dos

namespace pc {

void show_archives_as_folders(bool) {}
void make_drives_read_only(bool on) { dos::read_only = on; }
bool archives_as_folders() { return false; }

}  // namespace pc
