// Far heap, program exit and the reset of all DOS state.
#include "platform/dos/dos.h"

#include <map>
#include <memory>

#include "platform/dos/archive.h"
#include "platform/dos/files.h"

namespace pc {
namespace dos {
namespace {

constexpr uint32_t default_heap_limit = 560 * 1024;  // what a DOS box leaves a small program

struct heap_block {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
};
// Keyed by the address handed out, which is how farfree tells the heap's own blocks from other
// pointers.
std::map<const uint8_t*, heap_block> heap_blocks;
uint32_t heap_limit = default_heap_limit;
uint32_t heap_used = 0;

void reset_heap() {
    heap_blocks.clear();
    heap_limit = default_heap_limit;
    heap_used = 0;
}

}  // namespace
}  // namespace dos

using namespace dos;

uint8_t* farmalloc(uint32_t bytes) {
    // Checking bytes against the limit first keeps the subtraction from wrapping: with 573,440
    // allowed and 573,000 used, 500 more is refused, as 573,000 exceeds 572,940.
    if (bytes == 0 || bytes > heap_limit || heap_used > heap_limit - bytes) return nullptr;
    heap_block block{std::make_unique<uint8_t[]>(bytes), bytes};
    // Taken before the move, which empties block.bytes but leaves the array where it is.
    uint8_t* p = block.bytes.get();
    heap_blocks.emplace(p, std::move(block));
    heap_used += bytes;
    return p;
}

void farfree(uint8_t* block) {
    const auto it = heap_blocks.find(block);
    if (it == heap_blocks.end()) return;
    heap_used -= it->second.size;
    heap_blocks.erase(it);
}

// A limit below heap_used frees nothing; farmalloc fails until enough is given back.
void set_heap_limit(uint32_t bytes) { heap_limit = bytes; }
uint32_t heap_in_use() { return heap_used; }

void exit(int status) {
    close_all_files();
    throw program_exit{status};
}

void reset_dos() {
    close_all_files();
    reset_searches();
    reset_heap();
    reset_archives();
    // This also mounts C: and rebuilds its current directory, so it follows the clearing of old
    // state.
    reset_drives();
}

}  // namespace pc
