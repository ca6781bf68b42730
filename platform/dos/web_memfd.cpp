// Emscripten's libc declares memfd_create but has no such system call, so a program that calls it
// does not link. On the page it fails as on a kernel without memfds, and the archive reader keeps
// an extracted entry in an unlinked temporary file instead (platform/dos/archive_reading.cpp):
// every file of the page lives in memory anyway.
#include <sys/mman.h>

#include <cerrno>

extern "C" int memfd_create(const char*, unsigned) {
    errno = ENOSYS;
    return -1;
}
