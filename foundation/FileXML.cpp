/*
 * Reads and writes one tagged file in a single memory buffer, with m_nCursor marking how far
 * either direction has come. For reading, the bytes are loaded or borrowed, then Start checks
 * header and trailer and leaves only the body, inflated where needed; tag searches and value
 * readers then move the cursor forward. For writing, elements are appended behind the header until
 * Close compresses the body, adds the trailer and, for a file, replaces the target. The first
 * error stays in m_strError, which CheckFileType reports.
 */
#include "foundation/FileXML.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/AppState.h"
#include "foundation/CodePage.h"
#include "foundation/Compression.h"
#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "platform/base/MessageBox.h"
#include "platform/base/Time.h"

namespace {

// No angle brackets here or in the root names: WriteTag adds them, and the scanner stores tags
// without them.
constexpr char kProlog[] = "?xml version=\"1.0\" encoding=\"UTF-8\" ?";
constexpr char kRoot[] = "QUORVEL_FILE_EX";
constexpr char kOldRoot[] = "QUORVEL_FILE";
constexpr char kTrailer[] = "</QUORVEL_FILE_EX>\n";
// The terminating NUL is left out: 18 bytes of tag and the line feed make 19.
constexpr size_t kTrailerLength = sizeof(kTrailer) - 1;
constexpr char kNewTrailerTag[] = "</QUORVEL_FILE_EX>";
constexpr char kOldTrailerTag[] = "</QUORVEL_FILE>";
// Final lengths are 32-bit and one byte after the text stays spare.
constexpr size_t kMaxBuffer = 0xFFFFFFFEu;
constexpr uint64_t kMaxFileLength = 0xFFFFFFFFu;

const wchar_t* const kInvalidFormat = L"Invalid File Format";
const wchar_t* const kOpenError = L"An error occurred while opening %s (cause %d, error %d).";

// The first c in [p, end), or null. Tags and values are mostly a few dozen
// bytes: sixteen at a time in registers beats a library call per search.
inline const uint8_t* FindByte(const uint8_t* p, const uint8_t* end, uint8_t c) {
#if defined(__SSE2__)
    // At most 64 bytes are compared here. With 40 bytes left, two rounds cover 32 and the loop at
    // the end takes the other 8; with 100 left, four rounds cover 64 and memchr takes the other
    // 36.
    const __m128i wanted = _mm_set1_epi8(char(c));
    for (int round = 0; round < 4 && end - p >= 16; ++round, p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bit i of the mask stands for byte i, so the lowest set bit is the first match.
        if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))) return p + __builtin_ctz(unsigned(hits));
    }
    if (end - p >= 16) return static_cast<const uint8_t*>(std::memchr(p, c, size_t(end - p)));
#endif
    for (; p < end; ++p)
        if (*p == c) return p;
    return nullptr;
}

// One hook for the whole process, made on first use and read by Grow without a lock.
CFileXML::AllocFailureHook& AllocHook() {
    static CFileXML::AllocFailureHook hook;
    return hook;
}

}  // namespace

CFileXML::AllocFailureHook CFileXML::SetAllocFailureHook(AllocFailureHook hook) {
    AllocFailureHook previous = std::move(AllocHook());
    AllocHook() = std::move(hook);
    return previous;
}

// A constructor cannot return Start's result, so a failed read is seen through the error text and
// CheckFileType. With FXF_NO_BUFFER nothing is allocated or parsed here.
CFileXML::CFileXML(uint32_t flags, int32_t fileType, const void* source, size_t size) {
    Init(flags, fileType, false);
    if (flags & FXF_NO_BUFFER) return;
    if (IsWriting()) {
        m_pBuffer = static_cast<uint8_t*>(std::malloc(kInitialCapacity));
        if (m_pBuffer == nullptr) {
            SetError(L"Memory Realloc Error: not enough memory available for write operation");
            return;
        }
        m_nSize = kInitialCapacity;
        Start();
        return;
    }
    if (size > kMaxFileLength) {
        FailInvalidFormat(false);
        return;
    }
    // An empty source leaves no buffer, and Start then returns false without setting an error.
    if (source == nullptr || size == 0) {
        SetDownloadedData(source, size);
        Start();
        return;
    }
    // The header is read and a compressed body inflated straight from the
    // caller's bytes; they are copied only where the reader keeps them.
    m_pBuffer = const_cast<uint8_t*>(static_cast<const uint8_t*>(source));
    m_nSize = size;
    // While this is set the bytes belong to the caller: they must be neither written nor freed.
    // The const_cast above relies on that.
    m_bBorrowed = true;
    // Declared before Start so that its destructor runs on the way out of an exception as well.
    // Without it the object would keep a pointer to memory it does not own.
    struct BorrowEnd {
        CFileXML& file;
        ~BorrowEnd() {
            if (!file.m_bBorrowed) return;
            file.m_bBorrowed = false;  // left by an exception: nothing of the caller's is kept
            file.m_pBuffer = nullptr;
            file.m_nSize = file.m_nCursor = 0;
        }
    } borrowEnd{*this};
    Start();
    // Still borrowed means that Start neither inflated nor copied, as with bare text, a
    // prolog-only read or a bad header. The caller may free its bytes after this constructor, so a
    // copy is taken now.
    if (m_bBorrowed) OwnBorrowedBytes();
}

// Swaps the caller's bytes for a private copy of the same size, so the cursor and all offsets stay
// valid. When memory runs out the reader is left empty with the error set, and the caller's bytes
// are untouched.
bool CFileXML::OwnBorrowedBytes() {
    if (!m_bBorrowed) return true;
    const uint8_t* source = m_pBuffer;
    m_bBorrowed = false;
    m_pBuffer = static_cast<uint8_t*>(std::malloc(m_nSize));
    if (m_pBuffer == nullptr) {
        m_nSize = m_nCursor = 0;
        SetError(L"Memory Realloc Error: not enough memory available for write operation");
        return false;
    }
    std::memcpy(m_pBuffer, source, m_nSize);
    return true;
}

// When opening fails Start is skipped, so the error set by the open call is what the caller finds.
CFileXML::CFileXML(uint32_t flags, int32_t fileType, const CString& path) {
    Init(flags, fileType, true);
    m_strPath = path;
    bool opened = IsWriting() ? OpenForWrite(path) : OpenForRead(path);
    if (opened) Start();
}

// A writer destroyed without Close loses its text: only Close puts the contents into the target
// file.
CFileXML::~CFileXML() { FreeBuffer(); }

// Brings every per-file field back to its start value. The old buffer and handle go first, because
// a new CFile is made below for file-backed use; it is not opened yet.
void CFileXML::Init(uint32_t flags, int32_t fileType, bool fileBacked) {
    FreeBuffer();
    m_dwFlags = flags;
    m_nFileType = fileType;
    m_nFileVersion = 0;
    m_tFileDate = 0;
    m_nApplication = m_nAppVersion = m_nUserOrg = m_nUser = 0;
    m_nCodePage = CP_UTF8;
    m_strError.Empty();
    m_szTag[0] = 0;
    m_szValue[0] = 0;
    m_bAbandoned = false;
    m_bClosed = false;
    m_bFileBacked = fileBacked;
    if (fileBacked) m_pFile = std::make_unique<CFile>();
}

// The first error wins, so that a follow-up failure does not hide its cause.
void CFileXML::SetError(const CString& text) {
    if (m_strError.IsEmpty()) m_strError = text;
}

// Takes ownership of the block in every case, even when the size is 0, so the caller must not free
// it afterwards. It must come from malloc, since it is later released with free. Nothing is parsed
// until Start runs.
void CFileXML::AdoptDownloadedData(uint8_t* block, size_t size) {
    SetDownloadedData(nullptr, 0);
    if (block == nullptr || size == 0) {
        std::free(block);
        return;
    }
    m_pBuffer = block;
    m_nSize = size;
}

// The old buffer is freed before the copy is made, so the bytes passed in must not lie inside it.
void CFileXML::SetDownloadedData(const void* bytes, size_t size) {
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nSize = m_nCursor = m_nBodyStart = m_nTrailerLength = m_nBodyLength = 0;
    if (bytes == nullptr || size == 0) return;
    m_pBuffer = static_cast<uint8_t*>(std::malloc(size));
    if (m_pBuffer == nullptr) {
        SetError(L"Memory Realloc Error: not enough memory available for write operation");
        return;
    }
    std::memcpy(m_pBuffer, bytes, size);
    m_nSize = size;
}

bool CFileXML::OpenForWrite(const CString& path) {
    // The handle only reserves the target: with modeNoTruncate the old contents stay until Close
    // replaces them. A path that did not exist gets an empty file at once.
    uint32_t mode = CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite |
                    ((m_dwFlags & FXF_SHARED_UPDATE) ? CFile::shareDenyWrite : CFile::shareExclusive);
    CFileException error;
    if (!m_pFile->Open(path, mode, &error)) {
        SetError(error.m_cause == CFileException::sharingViolation ? L"A sharing violation error has occurred."
                                                                     : L"An unknown error has occurred.");
        m_pFile.reset();
        return false;
    }
    m_pBuffer = static_cast<uint8_t*>(std::malloc(kInitialCapacity));
    if (m_pBuffer == nullptr) {
        SetError(L"Memory Realloc Error: not enough memory available for write operation");
        return false;
    }
    m_nSize = kInitialCapacity;
    return true;
}

bool CFileXML::OpenForRead(const CString& path) {
    // Exclusive unless a flag says otherwise; FXF_SHARE_READ wins when both sharing flags are set.
    uint32_t mode = CFile::modeRead | CFile::shareExclusive;
    if (m_dwFlags & FXF_SHARE_READ)
        mode = CFile::modeRead | CFile::shareDenyNone;
    else if (m_dwFlags & FXF_SHARED_UPDATE)
        mode = CFile::modeReadWrite | CFile::shareDenyWrite;
    CFileException error;
    if (!m_pFile->Open(path, mode, &error)) {
        // A reader that expects no type (optional files) stays quiet.
        if (m_nFileType != 0) {
            // The system's own text is preferred; the general one with cause and error number
            // serves when there is none.
            CString text;
            if (error.GetErrorMessage(text) && !text.IsEmpty())
                SetError(text);
            else
                SetError(FormatString(kOpenError, path, error.m_cause, error.m_lOsError));
        }
        m_pFile.reset();
        return false;
    }
    try {
        uint64_t length = m_pFile->GetLength();
        // Longer files are refused before anything is allocated, as sizes are kept to 32 bits.
        if (length > kMaxFileLength) {
            SetError(FormatString(kOpenError, path, int(CFileException::genericException), int(EFBIG)));
            m_pFile->Abort();
            m_pFile.reset();
            return false;
        }
        if (length > 0) {
            m_pBuffer = static_cast<uint8_t*>(std::malloc(size_t(length)));
            if (m_pBuffer == nullptr) {
                SetError(FormatString(kOpenError, path, int(CFileException::genericException), int(ENOMEM)));
                m_pFile->Abort();
                m_pFile.reset();
                return false;
            }
            size_t done = 0;
            while (done < length) {
                // Read counts in 32 bits, so a file is taken in pieces of at most 1 GiB: one of
                // 2.5 GiB needs three calls.
                uint32_t chunk = uint32_t(std::min<uint64_t>(length - done, 1u << 30));
                uint32_t got = m_pFile->Read(m_pBuffer + done, chunk);
                // The file may have become shorter since its length was asked; the size is then
                // what really arrived.
                if (got == 0) break;
                done += got;
            }
            m_nSize = done;
        }
    } catch (const CFileException& e) {
        CString text;
        if (e.GetErrorMessage(text) && !text.IsEmpty())
            SetError(text);
        else
            SetError(FormatString(kOpenError, path, e.m_cause, e.m_lOsError));
        // A partly read file is dropped whole, so no caller parses the first half of one.
        std::free(m_pBuffer);
        m_pBuffer = nullptr;
        m_nSize = 0;
        m_pFile->Abort();
        m_pFile.reset();
        return false;
    }
    return true;
}

// Writing puts out the header and notes where the body begins. Reading checks the header, then
// cuts header and trailer away, so that afterwards offset 0 of the buffer is the first byte of the
// body.
bool CFileXML::Start() {
    m_nCursor = 0;
    if (IsWriting()) {
        if (m_pBuffer == nullptr) return false;
        WriteHeader();
        m_nBodyStart = m_nCursor;
        return !m_bAbandoned;
    }
    // A download that delivered no bytes is reported by CheckFileType's
    // check-empty option, not as a format error; an empty local file has no
    // prolog and fails like any other file without one.
    if ((m_pBuffer == nullptr || m_nSize == 0) && !m_bFileBacked) return false;
    if (!ReadHeader()) return false;
    if (m_dwFlags & (FXF_NO_PROLOG | FXF_PROLOG_ONLY)) return true;

    // ReadHeader has made sure that the trailer starts at or behind the cursor, so this cannot go
    // below zero. A file of 1000 bytes whose header ends at 300 with a 19-byte trailer has a body
    // of 681.
    const size_t bodyLength = m_nSize - m_nTrailerLength - m_nCursor;
    const size_t bodyOffset = m_nCursor;
    m_nBodyLength = bodyLength;
    m_nCursor = m_nBodyStart = m_nTrailerLength = 0;
    // The plain body, or a compressed one that does not inflate, stays as the buffer.
    auto keepBody = [&] {
        // The move below writes into the buffer, so borrowed bytes have to be copied first.
        if (!OwnBorrowedBytes()) return false;
        // Source and target can overlap, which memcpy does not allow. The block keeps its full
        // allocation; only m_nSize shrinks.
        std::memmove(m_pBuffer, m_pBuffer + bodyOffset, bodyLength);
        m_nSize = bodyLength;
        return true;
    };
    if (!IsDeflated(m_pBuffer + bodyOffset, bodyLength)) return keepBody();

    // Inflated where it lies: the plain text replaces the whole buffer.
    uint8_t* inflated = nullptr;
    size_t inflatedLength = 0;
    CString text;
    if (InflateBuffer(m_pBuffer + bodyOffset, bodyLength, inflated, inflatedLength, &text) != Z_OK) {
        // The compressed bytes remain as the buffer, with the cursor at its start, and the false
        // result tells that they are not readable text.
        keepBody();
        // The box has been shown; the records are lost, so the caller must know.
        SetError(text);
        return false;
    }
    // Borrowed bytes are only let go, and the cleared flag also tells the constructor that no copy
    // is needed. An own block goes to ReleaseBlock, which may keep it for this thread's next
    // inflate.
    if (m_bBorrowed)
        m_bBorrowed = false;
    else
        ReleaseBlock(m_pBuffer);
    m_pBuffer = inflated;
    m_nSize = inflatedLength;
    return true;
}

// The type becomes -1, so a file that failed here does not keep the type its reader asked for.
void CFileXML::FailInvalidFormat(bool showBox) {
    m_nFileType = -1;
    m_nFileVersion = -1;
    SetError(kInvalidFormat);
    if (showBox) AfxMessageBox(kInvalidFormat, MB_OK);
}

bool CFileXML::ReadHeader() {
    if (m_dwFlags & FXF_NO_PROLOG) return true;
    // The name must end after "?xml": a space or the end may follow, but "?xmlx" is refused. A
    // failure this early shows no box.
    if (!NextTag() || std::strncmp(m_szTag, "?xml", 4) != 0 || (m_szTag[4] != ' ' && m_szTag[4] != 0)) {
        FailInvalidFormat(false);
        return false;
    }
    if (m_dwFlags & FXF_PROLOG_ONLY) return true;

    bool ok = NextTag();
    if (ok) {
        // The older root name means text in the system's ANSI code page; the newer one leaves the
        // UTF-8 set by Init.
        if (IsTag(kOldRoot))
            m_nCodePage = CP_ACP;
        else if (!IsTag(kRoot))
            ok = false;
    }
    // Each step moves to the next tag and then takes its value only if the name fits. The order
    // has to match WriteHeader, and the first mismatch skips all the rest.
    ok = ok && NextTag() && ExchangeInt("FILE_TYPE", m_nFileType);
    ok = ok && NextTag() && ExchangeInt("FILE_VERSION", m_nFileVersion);
    ok = ok && NextTag() && ExchangeTime("FILE_DATE", m_tFileDate);
    ok = ok && NextTag() && ExchangeInt("APPLICATION", m_nApplication);
    ok = ok && NextTag() && ExchangeInt("APP_VERSION", m_nAppVersion);
    ok = ok && NextTag() && ExchangeInt("USER_ORG", m_nUserOrg);
    ok = ok && NextTag() && ExchangeInt("USER", m_nUser);

    if (ok) {
        // Only the first '<' among the bytes 15 to 28 before the end is tested.
        m_nTrailerLength = 0;
        // Counts backwards from the end. 15 is the length of the old trailer tag, and going on to
        // 28 allows for line ends behind it: the trailer written here ends in a line feed and is
        // found at 19.
        for (size_t back = 15; back <= 28 && back <= m_nSize; ++back) {
            size_t pos = m_nSize - back;
            // A '<' that belongs to the header must not be taken for the trailer.
            if (pos < m_nCursor) break;
            if (m_pBuffer[pos] != '<') continue;
            const char* at = reinterpret_cast<const char*>(m_pBuffer + pos);
            // With fewer than 18 bytes left the longer comparison would read past the buffer,
            // hence the test on back.
            if ((back >= 18 && std::memcmp(at, kNewTrailerTag, 18) == 0) || std::memcmp(at, kOldTrailerTag, 15) == 0)
                m_nTrailerLength = back;
            break;
        }
        ok = m_nTrailerLength != 0;
    }
    if (!ok) {
        // The box appears only here, where the file had a proper prolog but a wrong header or
        // trailer.
        FailInvalidFormat(!(m_dwFlags & FXF_QUIET));
        return false;
    }
    return true;
}

// Fields go out in the order in which ReadHeader expects them. The header is never compressed, so
// a reader can check it before it inflates anything.
void CFileXML::WriteHeader() {
    if (m_dwFlags & FXF_NO_PROLOG) return;
    WriteTag(kProlog, true);
    if (m_dwFlags & FXF_PROLOG_ONLY) return;
    WriteTag(kRoot, true);
    // Fixes the date and version so that equal contents give equal bytes; the client id still
    // comes from the application object.
    const bool fixed = (m_dwFlags & FXF_FIXED_HEADER) != 0;
    m_nFileVersion = 0;
    m_tFileDate = fixed ? LocalToTime(2000, 1, 1, 12, 0, 0) : CurrentTime();
    m_nApplication = 0;
    m_nAppVersion = fixed ? 0 : kAppVersion;
    m_nUserOrg = theApp.m_nClientId;
    m_nUser = 0;
    ExchangeInt("FILE_TYPE", m_nFileType);
    ExchangeInt("FILE_VERSION", m_nFileVersion);
    ExchangeTime("FILE_DATE", m_tFileDate);
    ExchangeInt("APPLICATION", m_nApplication);
    ExchangeInt("APP_VERSION", m_nAppVersion);
    ExchangeInt("USER_ORG", m_nUserOrg);
    ExchangeInt("USER", m_nUser);
}

// ---- scanner ----

bool CFileXML::ScanTag() {
#if defined(__SSE2__)
    // Most tags stand at the cursor or behind the line feed there, with a name
    // shorter than 16 bytes: taken with one vector compare and one move.
    if (m_nSize >= 18 && m_nCursor <= m_nSize - 18) {  // no buffer: no size
        // Eighteen bytes hold a line feed, the '<' and the sixteen bytes loaded behind it, so the
        // load stays inside the buffer.
        const uint8_t* open = m_pBuffer + m_nCursor;
        open += *open == '\n';
        if (*open == '<') {
            const __m128i name = _mm_loadu_si128(reinterpret_cast<const __m128i*>(open + 1));
            const unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(name, _mm_set1_epi8('>'))));
            // The extra bit 16 gives a length of 16 when no '>' was seen, which also keeps the bit
            // count away from zero. Lengths 0 and 16 fall through to SearchTag.
            const size_t length = size_t(__builtin_ctz(hits | 0x10000u));
            if (length >= 1 && length < 16) {
                // Zeros from the NUL on, in the one store: the compares that
                // follow read the tag back whole from it.
                const __m128i kept = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                                    _mm_set1_epi8(char(length)));
                // All sixteen bytes are written at once: for "USER>" the first four are kept and
                // the other twelve become zero, which also ends the string.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(m_szTag), _mm_and_si128(name, kept));
                m_nTagLength = length;
                // Behind the '>'. With a line feed at 100 and "<USER>" after it, open is at 101
                // and the cursor becomes 107.
                m_nCursor = size_t(open + length + 2 - m_pBuffer);
                return true;
            }
        }
    }
#endif
    return SearchTag();
}

// The general search, for tags that lie further on or have longer names. It skips any text before
// the next '<'; when no tag is left it empties the name and moves the cursor to the end.
bool CFileXML::SearchTag() {
    m_szTag[0] = 0;
    m_nTagLength = 0;
    if (m_pBuffer == nullptr) return false;
    const uint8_t* end = m_pBuffer + m_nSize;
    const uint8_t* p = m_pBuffer + std::min(m_nCursor, m_nSize);
    // A name may begin with a NUL byte in binary values: the length tells a tag.
    while (p < end) {
        // Most tags follow the previous element's line feed directly.
        const uint8_t* open = *p == '<' ? p : static_cast<const uint8_t*>(std::memchr(p, '<', size_t(end - p)));
        if (open == nullptr) break;
        const uint8_t* close = FindByte(open + 1, end, '>');
        if (close == nullptr) break;
        const size_t length = size_t(close - open - 1);
        p = close + 1;
        // An empty name or one too long for m_szTag is passed over, and the search goes on behind
        // its '>'.
        if (length >= 1 && length <= kMaxTag) {
            // A fixed-size copy is a vector move or a few; the NUL cuts it.
            if (length < 16 && size_t(end - open - 1) >= 16)
                std::memcpy(m_szTag, open + 1, 16);
            else if (size_t(end - open - 1) >= sizeof m_szTag)
                std::memcpy(m_szTag, open + 1, sizeof m_szTag);
            else
                std::memcpy(m_szTag, open + 1, length);
            m_szTag[length] = 0;
            m_nTagLength = length;
            m_nCursor = size_t(p - m_pBuffer);
            return true;
        }
    }
    // With the cursor at the end, further calls fail at once instead of searching the rest again.
    m_nCursor = m_nSize;
    return false;
}

// At most 16 bytes of name: one vector compare.
inline bool CFileXML::SameName(const uint8_t* p, size_t length) const {
#if defined(__SSE2__)
    // Sixteen bytes are loaded whatever the length, so the caller must make sure that they are
    // readable at p.
    const __m128i have = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_szTag));
    const unsigned same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(have, want)));
    // Only the first length bits count: for a four-letter name the mask is 0xF, and differences
    // behind it are ignored.
    return (~same & ((1u << length) - 1)) == 0;
#else
    return std::memcmp(p, m_szTag, length) == 0;
#endif
}

// From the cursor to the first '<' at which closesAt holds: the value's length;
// the cursor moves behind the next '>' and one line feed after it.
template <class Closes>
size_t CFileXML::FindClose(size_t nameLength, Closes closesAt) {
    if (m_pBuffer == nullptr || m_nCursor >= m_nSize) return 0;
    const uint8_t* begin = m_pBuffer + m_nCursor;
    const uint8_t* end = m_pBuffer + m_nSize;
    const uint8_t* p = begin;
    for (;;) {
        p = FindByte(p, end, '<');
        if (p == nullptr) {
            // No close tag: the value runs to the end.
            m_nCursor = m_nSize;
            return size_t(end - begin);
        }
        // The length test comes first, so that closesAt can compare the whole name without reading
        // past the end.
        if (size_t(end - p) >= nameLength + 2 && p[1] == '/' && closesAt(p + 2)) break;
        // A '<' that does not open the wanted close tag is part of the value: "a<b" before the
        // close tag gives a length of 3.
        ++p;
    }
    const size_t length = size_t(p - begin);
    const uint8_t* after = p + 2 + nameLength;
    const uint8_t* close = after < end && *after == '>'
                               ? after
                               : static_cast<const uint8_t*>(std::memchr(after, '>', size_t(end - after)));
    size_t cursor = close ? size_t(close + 1 - m_pBuffer) : m_nSize;
    // Only one line feed is taken, so further ones stay in front of the next element.
    if (cursor < m_nSize && m_pBuffer[cursor] == '\n') ++cursor;
    m_nCursor = cursor;
    return length;
}

size_t CFileXML::FindCloseTag(const char* name, size_t nameLength) {
    return FindClose(nameLength, [&](const uint8_t* at) {
        // Names are short: a loop beats a library call.
        size_t k = 0;
        while (k < nameLength && at[k] == uint8_t(name[k])) ++k;
        // Compares with a name given by the caller, while SearchCurrentClose uses the tag read
        // last.
        return k == nameLength;
    });
}

size_t CFileXML::FindCurrentClose() {
#if defined(__SSE2__)
    // Most values are short and closed at the first '<': found among the next
    // 32 bytes, the element is taken without a search.
    const size_t start = m_nCursor;
    const size_t nameLength = m_nTagLength;
    if (m_nSize >= 52 && start <= m_nSize - 52 && nameLength <= 16) {  // no buffer: no size
        // The '<' is looked for at 0 to 31 and the name has at most 16 bytes, so the furthest byte
        // read is 31 + 3 + 16 = 50 behind the cursor.
        const uint8_t* p = m_pBuffer + start;
        const __m128i open = _mm_set1_epi8('<');
        const unsigned hits =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), open))) |
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), open)))
                << 16;
        // Without a hit the extra bit gives 31, where no '<' stands, so the test below fails and
        // the full search takes over.
        const size_t n = size_t(__builtin_ctz(hits | 0x80000000u));
        const uint8_t* name = p + n + 2;
        if (p[n] == '<' && p[n + 1] == '/' && SameName(name, nameLength) && name[nameLength] == '>') {
            // The 3 stands for the '<', the '/' and the '>'. For "42</USER>" at 200, n is 2 and
            // the cursor becomes 209, or 210 with a line feed.
            size_t cursor = start + n + 3 + nameLength;
            cursor += m_pBuffer[cursor] == '\n';  // 52 bytes were there
            m_nCursor = cursor;
            return n;
        }
    }
#endif
    return SearchCurrentClose();
}

size_t CFileXML::SearchCurrentClose() {
    const uint8_t* end = m_pBuffer + m_nSize;
    const size_t length = m_nTagLength;
    return FindClose(length, [&](const uint8_t* at) {
        // The vector compare needs sixteen readable bytes; near the end of the buffer, or for a
        // longer name, memcmp reads just the name.
        return length <= 16 && end - at >= 16 ? SameName(at, length) : std::memcmp(at, m_szTag, length) == 0;
    });
}

// Leaves the value as a NUL-terminated string in m_szValue, with the cursor already behind the
// close tag. A value that is too long is cut and recorded as an error, but reading can go on with
// the next element.
void CFileXML::ReadValue(const char* name) {
    const size_t start = m_nCursor;
    size_t length = FindCloseTag(name, std::strlen(name));
    if (length > kMaxValue) {
        length = kMaxValue;
        SetError(L"Value exceeds buffer size.");
    }
    if (length) std::memcpy(m_szValue, m_pBuffer + start, length);
    m_szValue[length] = 0;
}

// Copies everything up to the matching close tag unchanged, inner tags included. It expects the
// cursor right behind the opening tag.
bool CFileXML::ReadRawElement(const char* name, std::string& bytes) {
    bytes.clear();
    if (m_pBuffer == nullptr || m_nCursor >= m_nSize) return false;
    const size_t nameLength = std::strlen(name);
    const uint8_t* begin = m_pBuffer + m_nCursor;
    const uint8_t* end = m_pBuffer + m_nSize;
    // Is "name>" at p exactly?
    auto namedAt = [&](const uint8_t* p) {
        // Asking for more than nameLength bytes leaves room for the '>', so a longer name with the
        // same beginning does not match.
        return size_t(end - p) > nameLength && std::memcmp(p, name, nameLength) == 0 && p[nameLength] == '>';
    };
    // Counts inner elements of the same name: with name A, the text "x<A>y</A>z</A>" gives
    // "x<A>y</A>z".
    size_t depth = 0;
    for (const uint8_t* p = begin; p < end;) {
        p = static_cast<const uint8_t*>(std::memchr(p, '<', size_t(end - p)));
        if (p == nullptr) break;
        if (p + 1 < end && p[1] == '/' && namedAt(p + 2)) {
            if (depth == 0) {
                bytes.assign(reinterpret_cast<const char*>(begin), size_t(p - begin));
                size_t cursor = size_t(p + 3 + nameLength - m_pBuffer);
                if (cursor < m_nSize && m_pBuffer[cursor] == '\n') ++cursor;
                m_nCursor = cursor;
                return true;
            }
            --depth;
        } else if (namedAt(p + 1)) {
            ++depth;
        }
        ++p;
    }
    // Not closed: nothing is taken, so the elements after the tag are still read.
    return false;
}

// Moves past the rest of an element whose opening tag has been read, which is why the depth starts
// at 1. It stops at the matching close tag or at the end of the buffer.
void CFileXML::SkipBlock(const char* name) {
    char close[kMaxTag + 2] = "/";
    std::strncat(close, name, kMaxTag);
    int64_t depth = 1;
    while (depth > 0 && NextTag()) {
        if (IsTag(name))
            ++depth;
        else if (IsTag(close))
            --depth;
    }
}

// Works on the caller's position and leaves the cursor alone. CR LF, a lone CR and a lone LF each
// end one line, so "a\r\n\nb" gives "a", an empty line and "b", with positions 3, 4 and 5. An
// empty line returns true; false means the end.
bool CFileXML::ReadLine(CString& text, uint32_t& position) const {
    text.Empty();
    if (m_pBuffer == nullptr || position >= m_nSize) return false;
    const char* begin = reinterpret_cast<const char*>(m_pBuffer);
    size_t pos = position;
    size_t start = pos;
    while (pos < m_nSize && begin[pos] != '\r' && begin[pos] != '\n') ++pos;
    size_t stop = pos;
    if (pos < m_nSize) {
        if (begin[pos] == '\r' && pos + 1 < m_nSize && begin[pos + 1] == '\n')
            pos += 2;
        else
            ++pos;
    }
    text = MultiByteToWide(std::string_view(begin + start, stop - start), CP_ACP);
    position = uint32_t(pos);
    return true;
}

// ---- writing ----

bool CFileXML::Grow(size_t need) {
    // Makes the buffer larger than need, asking the user when memory is short. Pointers into the
    // buffer are void afterwards, since realloc may move it.
    if (m_pBuffer == nullptr || m_bAbandoned) return false;
    size_t capacity = m_nSize;
    if (need > kMaxBuffer) {
        capacity = need;  // beyond a 32-bit length: fails below
    } else {
        // Goes on until the capacity exceeds the need, which leaves the spare byte Close writes
        // its NUL into. From 1000 with a need of 1300 it goes to 1200, then 1440.
        while (capacity <= need) {
            // Times 1.2, rounded down; a capacity too small to grow that way jumps to the need.
            size_t grown = capacity + capacity / 5;
            capacity = grown > capacity ? grown : need + 1;
        }
    }
    for (;;) {
        uint8_t* bigger = nullptr;
        bool fail = need > kMaxBuffer || (AllocHook() && AllocHook()(capacity));
        // A failed realloc leaves the old block as it was, so a retry can start from the same
        // state.
        if (!fail) bigger = static_cast<uint8_t*>(std::realloc(m_pBuffer, capacity));
        if (bigger != nullptr) {
            m_pBuffer = bigger;
            m_nSize = capacity;
            return true;
        }
        CString text = FormatString(
            L"Memory Realloc Error: not enough memory available for write operation\n\n"
            L"Old mem size:\t %.1f MB\nNew mem size:\t %.1f MB\n\n"
            L"You can try to free memory by closing other applications and then clicking Retry "
            L"or click Cancel to abort the process and exit the application.",
            double(m_nSize) / 1048576.0, double(capacity) / 1048576.0);
        if (AfxMessageBox(text, MB_RETRYCANCEL | MB_ICONSTOP) == IDRETRY) continue;
        // Cancel gives up this write only; the container and its work live on.
        m_bAbandoned = true;
        SetError(L"Memory Realloc Error: not enough memory available for write operation");
        return false;
    }
}

// Does nothing once a write has been abandoned, so callers can go on without testing each append.
void CFileXML::Append(const void* bytes, size_t count) {
    if (!IsWriting() || m_pBuffer == nullptr || m_bAbandoned || count == 0) return;
    if (!Reserve(count)) return;
    std::memcpy(m_pBuffer + m_nCursor, bytes, count);
    m_nCursor += count;
}

void CFileXML::WriteTag(const char* name, bool lineFeed, bool closing) {
    if (!IsWriting() || m_pBuffer == nullptr || m_bAbandoned) return;
    size_t length = std::strlen(name);
    // The 4 covers both brackets, the slash and the line feed, the longest form a tag can take.
    if (!Reserve(length + 4)) return;
    uint8_t* p = m_pBuffer + m_nCursor;
    *p++ = '<';
    if (closing) *p++ = '/';
    std::memcpy(p, name, length);
    p += length;
    *p++ = '>';
    if (lineFeed) *p++ = '\n';
    m_nCursor = size_t(p - m_pBuffer);
}

void CFileXML::WriteRawText(const wchar_t* text) {
    if (!IsWriting() || m_pBuffer == nullptr || m_bAbandoned || text == nullptr) return;
    size_t length = std::wcslen(text);
    // UTF-8 needs at most four bytes for a character, so the worst case is reserved before
    // anything is converted.
    if (!Reserve(length * 4)) return;
    AppendUtf8Guarded(text, length, nullptr);
}

// Replaces the body with its compressed form where it lies, behind the plain header, and then adds
// the trailer.
void CFileXML::FinishBody() {
    size_t bodyLength = m_nCursor - m_nBodyStart;
    if (!(m_dwFlags & FXF_NO_COMPRESS)) {
        uint8_t* deflated = nullptr;
        size_t deflatedLength = 0;
        // On failure the box has been shown and the body stays plain, which reads back.
        if (DeflateBuffer(m_pBuffer + m_nBodyStart, bodyLength, deflated, deflatedLength) == Z_OK) {
            size_t need = m_nBodyStart + deflatedLength + kTrailerLength;
            // A very short body can grow when compressed, so room is checked again. An equal size
            // also grows, to keep the spare byte. If that fails the write is abandoned and Close
            // reports length 0.
            if (need >= m_nSize && !Grow(need)) {
                std::free(deflated);
                return;
            }
            std::memcpy(m_pBuffer + m_nBodyStart, deflated, deflatedLength);
            std::free(deflated);
            m_nCursor = m_nBodyStart + deflatedLength;
            bodyLength = deflatedLength;
        }
    }
    m_nBodyLength = bodyLength;
    Append(kTrailer, kTrailerLength);
}

void CFileXML::Shrink() {
    // One byte more than the text, for the NUL that Close has put there.
    size_t wanted = m_nCursor + 1;
    if (wanted >= m_nSize) return;
    if (uint8_t* smaller = static_cast<uint8_t*>(std::realloc(m_pBuffer, wanted))) {
        m_pBuffer = smaller;
        m_nSize = wanted;
    }
}

uint32_t CFileXML::Close() {
    // A second call changes nothing and returns the same length.
    if (m_bClosed) return uint32_t(m_nFinalLength);
    m_bClosed = true;
    if (!IsWriting()) {
        if (m_pFile) {
            m_pFile->Abort();
            m_pFile.reset();
        }
        m_nFinalLength = m_nCursor;
        return uint32_t(m_nFinalLength);
    }

    bool ok = m_pBuffer != nullptr && !m_bAbandoned;
    if (ok && !(m_dwFlags & (FXF_NO_PROLOG | FXF_PROLOG_ONLY))) FinishBody();
    // Tested again because FinishBody itself may have given up for want of memory.
    ok = ok && !m_bAbandoned;
    m_nFinalLength = ok ? m_nCursor : 0;
    if (ok) m_pBuffer[m_nCursor] = 0;  // the growth rule keeps this byte

    if (m_bFileBacked) {
        // After any earlier error the target is not touched.
        if (ok && m_strError.IsEmpty() && m_pFile) {
            // Write beside the target and rename over it, so that a failed write
            // (a full disk, a size limit) leaves the old file as it was.
            CFileException error;
            if (!ReplaceFileContents(m_strPath, m_pBuffer, m_nCursor, &error)) {
                SetError(FormatString(L"An error occurred while writing %s (cause %d, error %d).", m_strPath,
                                      error.m_cause, error.m_lOsError));
                m_nFinalLength = 0;
            }
        }
        // The handle is let go only after the replacement, so the sharing chosen at opening holds
        // until then.
        if (m_pFile) {
            m_pFile->Abort();
            m_pFile.reset();
        }
    } else if (ok && !(m_dwFlags & FXF_WRITE_DEFAULTS)) {
        Shrink();
    }
    return uint32_t(m_nFinalLength);
}

// An earlier error comes first, then the type, then emptiness. A download without bytes keeps the
// type it was constructed with and has no error, so only checkEmpty catches it.
bool CFileXML::CheckFileType(int32_t expectedType, bool showBox, bool checkEmpty, const CString& replacement) {
    if (m_strError.IsEmpty() && m_nFileType != expectedType) SetError(L"Invalid File Type");
    if (m_strError.IsEmpty() && checkEmpty && m_nSize == 0)
        SetError(L"File is empty or is locked by another application.");
    if (m_strError.IsEmpty()) return true;
    // The replacement changes the box alone; m_strError keeps the real cause.
    if (showBox) AfxMessageBox(replacement.IsEmpty() ? m_strError : replacement, MB_OK | MB_ICONSTOP);
    return false;
}

// Can be called again at any time, since pointer, handle and all lengths are reset. The error text
// stays, so the cause can still be asked for afterwards.
void CFileXML::FreeBuffer() {
    ReleaseBlock(m_pBuffer);
    m_pBuffer = nullptr;
    if (m_pFile) {
        m_pFile->Abort();
        m_pFile.reset();
    }
    m_nSize = m_nCursor = m_nBodyStart = m_nTrailerLength = m_nBodyLength = m_nFinalLength = 0;
}
