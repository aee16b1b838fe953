#pragma once
// The zlib stream (RFC 1950) of tagged-file bodies and stored images.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/String.h"

// Blocks handed out here are malloc'd; the caller releases them with free().

// Deflates at the default level into one stream. On failure shows "Error in zlib
// deflate function (error code %d)." and returns zlib's code; Z_OK (0) on success.
int DeflateBuffer(const uint8_t* data, size_t size, uint8_t*& out, size_t& outSize);

// True when the bytes look like a zlib stream of ours: at least 3 bytes, 0x78 0x9C.
bool IsDeflated(const uint8_t* data, size_t size);

// Inflates one zlib stream, in one call through libdeflate when it is clean,
// else through zlib's stream, which gives the code. On failure (a zlib error, input that ends before the
// stream does, or output past the maximum size) shows "Error in zlib inflate
// function (error code %d).", copies that text to *errorText when given and
// returns the code; Z_OK (0) on success.
int InflateBuffer(const uint8_t* data, size_t size, uint8_t*& out, size_t& outSize, CString* errorText = nullptr);
int InflateBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out, CString* errorText = nullptr);

// Takes back a malloc'd block its holder is done with (a reader's buffer): the
// thread keeps the largest one of a few megabytes for its next inflate, and
// frees the others. Null is fine.
void ReleaseBlock(uint8_t* block);

// The largest inflated size accepted (4 GiB - 1 by default, the 32-bit size of a
// buffer); tests lower it. Returns the previous limit.
size_t SetMaxInflatedSize(size_t limit);
size_t GetMaxInflatedSize();
