/*
 * Keeps zeroed heap blocks in one process-wide table and hands out numbers as handles. Each call
 * looks its handle up under the table's mutex, so an unknown handle is answered with a failure
 * value and never dereferenced. The mutex covers the table, not the bytes a caller reaches through
 * GlobalLock.
 */
#include "platform/base/GlobalMem.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    int locks = 0;
};

struct Blocks {
    std::mutex lock;
    std::unordered_map<uintptr_t, Block> blocks;
    uintptr_t next = 0x20000;
};

Blocks& TheBlocks() {
    // Never deleted, so blocks remain usable while other static objects are destroyed at exit.
    static Blocks* b = new Blocks;
    return *b;
}

}  // namespace

HGLOBAL GlobalAlloc(unsigned, size_t size) {
    if (size == 0) return nullptr;
    Block b;
    b.bytes.reset(new (std::nothrow) uint8_t[size]());
    if (!b.bytes) return nullptr;
    b.size = size;
    Blocks& all = TheBlocks();
    std::lock_guard<std::mutex> g(all.lock);
    const uintptr_t id = all.next;
    // Numbers only move forward, so a freed handle does not come to name a newer block.
    all.next += 16;
    all.blocks.emplace(id, std::move(b));
    return reinterpret_cast<HGLOBAL>(id);
}

void* GlobalLock(HGLOBAL h) {
    Blocks& all = TheBlocks();
    std::lock_guard<std::mutex> g(all.lock);
    auto it = all.blocks.find(reinterpret_cast<uintptr_t>(h));
    if (it == all.blocks.end()) return nullptr;
    ++it->second.locks;
    return it->second.bytes.get();
}

int GlobalUnlock(HGLOBAL h) {
    Blocks& all = TheBlocks();
    std::lock_guard<std::mutex> g(all.lock);
    auto it = all.blocks.find(reinterpret_cast<uintptr_t>(h));
    if (it == all.blocks.end() || it->second.locks == 0) return 0;
    // The count does not hold the block: GlobalFree erases it whatever the count is.
    return --it->second.locks;
}

size_t GlobalSize(HGLOBAL h) {
    Blocks& all = TheBlocks();
    std::lock_guard<std::mutex> g(all.lock);
    auto it = all.blocks.find(reinterpret_cast<uintptr_t>(h));
    return it == all.blocks.end() ? 0 : it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    Blocks& all = TheBlocks();
    std::lock_guard<std::mutex> g(all.lock);
    return all.blocks.erase(reinterpret_cast<uintptr_t>(h)) ? nullptr : h;
}
