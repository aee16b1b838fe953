#pragma once
// Movable memory blocks named by handles, as the clipboard and packed bitmaps
// hand them around. A stale handle makes a call fail, never crash.

#include <cstddef>
#include <cstdint>

using HANDLE = void*;
using HGLOBAL = HANDLE;

enum : unsigned { GMEM_FIXED = 0x0, GMEM_MOVEABLE = 0x2, GMEM_ZEROINIT = 0x40, GHND = 0x42, GPTR = 0x40 };

// Null for size 0 or when memory runs out. Blocks are always zeroed.
HGLOBAL GlobalAlloc(unsigned flags, size_t size);
// The block's bytes; stays valid until the block is freed. Counts locks.
void* GlobalLock(HGLOBAL block);
int GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// Null on success, the handle again on failure.
HGLOBAL GlobalFree(HGLOBAL block);
