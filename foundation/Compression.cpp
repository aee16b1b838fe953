#include "foundation/Compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/base/MessageBox.h"

namespace {

std::atomic<size_t> g_maxInflated{0xFFFFFFFFu};

// zlib counts in uInt; longer inputs are fed in pieces.
constexpr size_t kMaxChunk = UINT_MAX;

void ShowZlibError(const wchar_t* format, int code, CString* errorText) {
    CString text = FormatString(format, code);
    if (errorText) *errorText = text;
    AfxMessageBox(text, MB_OK | MB_ICONSTOP | MB_TASKMODAL, L"Error");
}

// libdeflate needs the whole output room up front, and a zlib stream does not
// say its inflated size: start at sixteen times the input (pages never written
// cost nothing) and retry four times larger while the room was too small.
constexpr size_t kFirstGuessFactor = 16;
constexpr size_t kRetryFactor = 4;

// A large fresh block would otherwise be faulted in one small page at a time,
// which costs about as much as the inflate itself.
constexpr size_t kHugePageFrom = size_t(4) << 20;

void PreferHugePages(uint8_t* block, size_t size) {
    if (size < kHugePageFrom) return;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (uintptr_t(block) + page - 1) & ~(page - 1);
    const uintptr_t to = (uintptr_t(block) + size) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // a hint: failure is fine
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One block per thread given back by a reader that is done with it, so that
// reading file after file writes into memory already faulted in.
constexpr size_t kReuseFrom = size_t(1) << 20;
constexpr size_t kReuseUpTo = size_t(64) << 20;

struct SpareBlock {
    uint8_t* block = nullptr;
    size_t size = 0;
    ~SpareBlock() { std::free(block); }
};

SpareBlock& Spare() {
    thread_local SpareBlock spare;
    return spare;
}

// The whole stream in one call. False, with nothing held, for anything but a
// clean stream within the limit: the zlib path then gives the code and text.
bool InflateWhole(const uint8_t* data, size_t size, size_t limit, uint8_t*& out, size_t& outSize) {
    thread_local std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor || data == nullptr || size < 2 || limit == 0) return false;
    SpareBlock& spare = Spare();
    // The spare is tried where it has room for a plain text of twice the input.
    if (spare.block != nullptr && spare.size <= limit && spare.size / 2 >= size) {
        uint8_t* block = spare.block;
        const size_t room = spare.size;
        spare.block = nullptr;
        spare.size = 0;
        size_t in = 0, got = 0;
        const libdeflate_result rc = libdeflate_zlib_decompress_ex(decompressor.get(), data, size, block, room, &in, &got);
        if (rc == LIBDEFLATE_SUCCESS) {
            out = block;  // the room past the text goes with it
            outSize = got;
            return true;
        }
        ReleaseBlock(block);
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE) return false;
    }
    size_t capacity = size > limit / kFirstGuessFactor ? limit : std::max<size_t>(size * kFirstGuessFactor, 64);
    for (;;) {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity));
        if (block == nullptr) return false;
        PreferHugePages(block, capacity);
        size_t in = 0, got = 0;
        const libdeflate_result rc =
            libdeflate_zlib_decompress_ex(decompressor.get(), data, size, block, capacity, &in, &got);
        if (rc == LIBDEFLATE_SUCCESS) {
            // Give back the room not written; the block stays when shrinking fails.
            if (uint8_t* smaller = static_cast<uint8_t*>(std::realloc(block, got ? got : 1))) block = smaller;
            out = block;
            outSize = got;
            return true;
        }
        std::free(block);
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= limit) return false;
        capacity = capacity > limit / kRetryFactor ? limit : capacity * kRetryFactor;
    }
}

}  // namespace

void ReleaseBlock(uint8_t* block) {
    if (block == nullptr) return;
    const size_t size = malloc_usable_size(block);
    SpareBlock& spare = Spare();
    if (size < kReuseFrom || size > kReuseUpTo || size <= spare.size) {
        std::free(block);
        return;
    }
    std::free(spare.block);
    spare.block = block;
    spare.size = size;
}

size_t SetMaxInflatedSize(size_t limit) { return g_maxInflated.exchange(limit); }
size_t GetMaxInflatedSize() { return g_maxInflated.load(); }

bool IsDeflated(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 3 && data[0] == 0x78 && data[1] == 0x9C;
}

int DeflateBuffer(const uint8_t* data, size_t size, uint8_t*& out, size_t& outSize) {
    out = nullptr;
    outSize = 0;
    z_stream zs{};
    int rc = deflateInit(&zs, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) {
        ShowZlibError(L"Error in zlib deflate function (error code %d).", rc, nullptr);
        return rc;
    }
    // One block of the bound serves: deflate never needs more.
    size_t capacity = deflateBound(&zs, uLong(size));
    uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity ? capacity : 1));
    if (block == nullptr) {
        deflateEnd(&zs);
        ShowZlibError(L"Error in zlib deflate function (error code %d).", Z_MEM_ERROR, nullptr);
        return Z_MEM_ERROR;
    }
    size_t inPos = 0, outPos = 0;
    do {
        size_t inChunk = std::min(size - inPos, kMaxChunk);
        size_t outChunk = std::min(capacity - outPos, kMaxChunk);
        zs.next_in = const_cast<Bytef*>(data ? data + inPos : nullptr);
        zs.avail_in = uInt(inChunk);
        zs.next_out = block + outPos;
        zs.avail_out = uInt(outChunk);
        int flush = inPos + inChunk == size ? Z_FINISH : Z_NO_FLUSH;
        rc = deflate(&zs, flush);
        inPos += inChunk - zs.avail_in;
        outPos += outChunk - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (rc == Z_BUF_ERROR && outPos == capacity) break;  // cannot happen within the bound
    } while (true);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        std::free(block);
        ShowZlibError(L"Error in zlib deflate function (error code %d).", rc, nullptr);
        return rc;
    }
    out = block;
    outSize = outPos;
    return Z_OK;
}

int InflateBuffer(const uint8_t* data, size_t size, uint8_t*& out, size_t& outSize, CString* errorText) {
    out = nullptr;
    outSize = 0;
    const wchar_t* format = L"Error in zlib inflate function (error code %d).";
    const size_t limit = g_maxInflated.load();
    if (InflateWhole(data, size, limit, out, outSize)) return Z_OK;

    // The stream path: the codes and texts of a body that does not inflate.
    z_stream zs{};
    int rc = inflateInit(&zs);
    if (rc != Z_OK) {
        ShowZlibError(format, rc, errorText);
        return rc;
    }
    // Start at four times the input and double while inflate fills the block.
    size_t capacity = size > SIZE_MAX / 4 ? SIZE_MAX : size * 4;
    capacity = std::max<size_t>(capacity, 64);
    if (capacity > limit) capacity = limit;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(capacity ? capacity : 1));
    if (block == nullptr) {
        inflateEnd(&zs);
        ShowZlibError(format, Z_MEM_ERROR, errorText);
        return Z_MEM_ERROR;
    }
    size_t inPos = 0, outPos = 0;
    for (;;) {
        if (outPos == capacity) {
            // Full: grow, unless the limit is reached.
            if (capacity >= limit) { rc = Z_MEM_ERROR; break; }
            size_t grown = capacity > limit / 2 ? limit : capacity * 2;
            uint8_t* bigger = static_cast<uint8_t*>(std::realloc(block, grown));
            if (bigger == nullptr) { rc = Z_MEM_ERROR; break; }
            block = bigger;
            capacity = grown;
        }
        size_t inChunk = std::min(size - inPos, kMaxChunk);
        size_t outChunk = std::min(capacity - outPos, kMaxChunk);
        zs.next_in = const_cast<Bytef*>(data ? data + inPos : nullptr);
        zs.avail_in = uInt(inChunk);
        zs.next_out = block + outPos;
        zs.avail_out = uInt(outChunk);
        rc = inflate(&zs, Z_SYNC_FLUSH);
        inPos += inChunk - zs.avail_in;
        outPos += outChunk - zs.avail_out;
        if (rc == Z_STREAM_END) break;
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        if (outPos < capacity && inPos == size) {
            // Room left and nothing more to give: the input ends before the stream.
            rc = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        std::free(block);
        ShowZlibError(format, rc, errorText);
        return rc;
    }
    out = block;
    outSize = outPos;
    return Z_OK;
}

int InflateBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out, CString* errorText) {
    uint8_t* block = nullptr;
    size_t length = 0;
    int rc = InflateBuffer(data, size, block, length, errorText);
    if (rc == Z_OK) {
        out.assign(block, block + length);
        std::free(block);
    }
    return rc;
}
