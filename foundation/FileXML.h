#pragma once
// Reader and writer of the tagged text format: a prolog, a header block, a body
// (zlib-deflated unless FXF_NO_COMPRESS) and a trailer. One object serves one
// direction; the field accessors append elements when writing and consume the
// current tag's value when reading, so one exchange routine does both.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileTypes.h"
#include "platform/base/Geometry.h"
#include "platform/base/String.h"

class CFile;
class CNatImg;

class CFileXML {
public:
    static constexpr size_t kInitialCapacity = 100000;
    static constexpr int32_t kAppVersion = 328283;
    static constexpr size_t kMaxTag = 63;
    static constexpr size_t kMaxValue = 255;

    // Over memory: a writer allocates its buffer; a reader copies the bytes. The
    // size has no default, so that a path given as a literal picks the file form.
    CFileXML(uint32_t flags, int32_t fileType, const void* source, size_t size);
    CFileXML(uint32_t flags, int32_t fileType) : CFileXML(flags, fileType, nullptr, 0) {}
    // Over a file: a writer opens it now and replaces it at Close; a reader reads it whole.
    CFileXML(uint32_t flags, int32_t fileType, const CString& path);
    virtual ~CFileXML();
    CFileXML(const CFileXML&) = delete;
    CFileXML& operator=(const CFileXML&) = delete;

    void Init(uint32_t flags, int32_t fileType, bool fileBacked);
    bool Start();
    // The download client hands an FXF_NO_BUFFER reader its bytes, then calls Start.
    void SetDownloadedData(const void* bytes, size_t size);
    // The same, taking over a block from malloc (freed by the reader).
    void AdoptDownloadedData(uint8_t* block, size_t size);

    // Scanner and raw text
    // Inline, so that a record's end tag, a literal, costs a length compare.
    [[gnu::always_inline]] bool NextTag(const char* endTag = nullptr) {
        if (!ScanTag()) return false;
        return endTag == nullptr || !IsTag(endTag);
    }
    [[gnu::always_inline]] bool IsTag(const char* name) const {
        // Inline: every accessor of a record's chain asks this for every tag.
        // Where the name's length is known to the compiler, a tag of another
        // length costs one compare and one of the same length a word or two
        // compared with the name's bytes as constants; elsewhere the bytes are
        // walked up to the first difference. The whole tag: a NUL inside its
        // name never matches the shorter name.
        if (__builtin_constant_p(std::strlen(name))) {
            const size_t length = std::strlen(name);
            if (length != m_nTagLength) return false;
            if (length > 16) return std::memcmp(m_szTag, name, length) == 0;
            return SameHead(m_szTag, name, length);
        }
        const char* tag = m_szTag;
        while (*tag != 0 && *tag == *name) ++tag, ++name;
        return *tag == *name && size_t(tag - m_szTag) == m_nTagLength;
    }
    // From the cursor: the number of value bytes before </name>, the cursor
    // moved behind it. The current tag's own close is found a word at a time.
    [[gnu::always_inline]] uint32_t FindCloseTag(const char* name) {
        if (IsTag(name)) return uint32_t(FindCurrentClose());
        return uint32_t(FindCloseTag(name, std::strlen(name)));
    }
    void ReadValue(const char* name);
    void WriteTag(const char* name, bool lineFeed = true, bool closing = false);
    void WriteRawText(const wchar_t* text);
    bool ReadLine(CString& text, uint32_t& position) const;
    // Entered just after <name>: the bytes up to the matching </name> (exactly
    // that name, same-name elements inside counted), the cursor moved past it
    // and its line feed. False when it is not closed: no bytes, the cursor stays.
    bool ReadRawElement(const char* name, std::string& bytes);
    // Entered just after <name>: passes over the tags up to the matching </name>
    // (same-name blocks inside counted, no recursion), or to the end.
    void SkipBlock(const char* name);
    void Append(const void* bytes, size_t count);

    // Finishing and checking
    uint32_t Close();
    bool CheckFileType(int32_t expectedType, bool showBox, bool checkEmpty, const CString& replacement = CString());
    void FreeBuffer();

    // Field accessors: false when writing; when reading, true when the current
    // tag is the name and its value has been consumed. Inline, so that the
    // accessors of a record's chain that do not match cost a compare each.
    [[gnu::always_inline]] bool ExchangeBool(const char* name, bool& value) {
        if (IsWriting()) {
            PutBool(name, value);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetBool(name, value);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeInt(const char* name, int32_t& value, bool skipDefault = false) {
        if (IsWriting()) {
            PutInt(name, value, skipDefault);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetInt(name, value);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeUInt(const char* name, uint32_t& value, bool skipDefault = false) {
        if (IsWriting()) {
            PutUInt(name, value, skipDefault);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetUInt(name, value);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeUInt64(const char* name, uint64_t& value, bool skipDefault = false) {
        if (IsWriting()) {
            PutUInt64(name, value, skipDefault);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetUInt64(name, value);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeFloat(const char* name, float& value, bool skipDefault = false) {
        if (IsWriting()) {
            PutFloat(name, value, skipDefault);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetFloat(name, value);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeDouble(const char* name, double& value, bool skipDefault = false) {
        if (IsWriting()) {
            PutDouble(name, value, skipDefault);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetDouble(name, value);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeStringA(const char* name, std::string& text) {
        if (IsWriting()) {
            PutStringA(name, text);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetStringA(name, text);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeString(const char* name, CString& text, bool skipDefault = false) {
        if (IsWriting()) {
            PutString(name, text, skipDefault);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetString(name, text);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeStringBuffer(const char* name, wchar_t* buffer, size_t capacity) {
        if (IsWriting()) {
            PutStringBuffer(name, buffer, capacity);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetStringBuffer(name, buffer, capacity);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeTime(const char* name, int64_t& time) {
        if (IsWriting()) {
            PutTime(name, time);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetTime(name, time);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeIntList(const char* name, std::vector<int32_t>& list) {
        if (IsWriting()) {
            PutIntList(name, list);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetIntList(name, list);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeImage(const char* name, CNatImg& image) {
        if (IsWriting()) {
            PutImage(name, image);
            return false;
        }
        if (!IsReading() || !IsTag(name)) return false;
        GetImage(name, image);
        return true;
    }
    [[gnu::always_inline]] bool ExchangeData(std::vector<uint8_t>& bytes) {
        if (IsWriting()) {
            PutData(bytes);
            return false;
        }
        if (!IsReading() || !IsTag("DATA")) return false;
        GetData(bytes);
        return true;
    }
    [[gnu::always_inline]] bool ExchangePoint(CPoint& point) {
        if (IsWriting()) {
            PutPoint(point);
            return false;
        }
        if (!IsReading() || !IsTag("POINT")) return false;
        GetPoint(point);
        return true;
    }

    // State
    bool IsReading() const { return (m_dwFlags & FXF_READ) != 0; }
    bool IsWriting() const { return (m_dwFlags & FXF_WRITE) != 0; }
    int32_t GetFileType() const { return m_nFileType; }
    int32_t GetFileVersion() const { return m_nFileVersion; }
    int64_t GetFileDate() const { return m_tFileDate; }
    int32_t GetAppVersion() const { return m_nAppVersion; }
    int32_t GetUserOrg() const { return m_nUserOrg; }
    uint32_t GetCodePage() const { return m_nCodePage; }
    const char* GetTag() const { return m_szTag; }
    const char* GetValue() const { return m_szValue; }
    // The buffer: a finished memory writer's text, or a reader's body.
    const uint8_t* GetBuffer() const { return m_pBuffer; }
    uint32_t GetSize() const { return uint32_t(m_nSize); }
    uint32_t GetCursor() const { return uint32_t(m_nCursor); }
    uint32_t GetFinalLength() const { return uint32_t(m_nFinalLength); }
    const CString& GetErrorText() const { return m_strError; }
    bool HasError() const { return !m_strError.IsEmpty(); }
    // Keeps the first failure only.
    void SetError(const CString& text);

    // Test hook: decides whether an allocation of the given size fails.
    using AllocFailureHook = std::function<bool(size_t)>;
    static AllocFailureHook SetAllocFailureHook(AllocFailureHook hook);

private:
    // Both halves of the accessors.
    void PutBool(const char* name, bool& value);
    void GetBool(const char* name, bool& value);
    void PutInt(const char* name, int32_t& value, bool skipDefault);
    void GetInt(const char* name, int32_t& value);
    void PutUInt(const char* name, uint32_t& value, bool skipDefault);
    void GetUInt(const char* name, uint32_t& value);
    void PutUInt64(const char* name, uint64_t& value, bool skipDefault);
    void GetUInt64(const char* name, uint64_t& value);
    void PutFloat(const char* name, float& value, bool skipDefault);
    void GetFloat(const char* name, float& value);
    void PutDouble(const char* name, double& value, bool skipDefault);
    void GetDouble(const char* name, double& value);
    void PutStringA(const char* name, std::string& text);
    void GetStringA(const char* name, std::string& text);
    void PutString(const char* name, CString& text, bool skipDefault);
    void GetString(const char* name, CString& text);
    void PutStringBuffer(const char* name, wchar_t* buffer, size_t capacity);
    void GetStringBuffer(const char* name, wchar_t* buffer, size_t capacity);
    void PutTime(const char* name, int64_t& time);
    void GetTime(const char* name, int64_t& time);
    void PutIntList(const char* name, std::vector<int32_t>& list);
    void GetIntList(const char* name, std::vector<int32_t>& list);
    void PutImage(const char* name, CNatImg& image);
    void GetImage(const char* name, CNatImg& image);
    void PutData(std::vector<uint8_t>& bytes);
    void GetData(std::vector<uint8_t>& bytes);
    void PutPoint(CPoint& point);
    void GetPoint(CPoint& point);

    void WriteHeader();
    bool ReadHeader();
    bool Grow(size_t need);
    // Room for extra bytes at the cursor (the growth rule keeps one byte spare).
    bool Reserve(size_t extra) { return m_nCursor + extra < m_nSize || Grow(m_nCursor + extra); }
    void FinishBody();
    void Shrink();
    void FailInvalidFormat(bool showBox);
    bool OpenForRead(const CString& path);
    // Ends a borrowed start: the caller's bytes are copied into a buffer of the
    // reader's own. False, with the error set and no buffer, when memory runs out.
    bool OwnBorrowedBytes();
    bool OpenForWrite(const CString& path);

    // Write helpers
    void WriteElement(const char* name, const char* value, size_t length);
    void WriteOpen(const char* name);
    void WriteClose(const char* name);
    void AppendUtf8Guarded(const wchar_t* text, size_t length, const char* name);
    void AppendBytesGuarded(const char* text, size_t length, const char* name);
    // Read helpers
    // Finds the next tag and makes it current; false when none is left.
    bool ScanTag();
    // ScanTag's search where the next tag is not at hand.
    [[gnu::noinline]] bool SearchTag();
    // Whether the first length bytes (at most 16) of a 64-byte tag buffer are
    // the name's. A literal name folds into one or two constant words.
    static_assert(std::endian::native == std::endian::little, "the masks keep the low bytes");
    [[gnu::always_inline]] static bool SameHead(const char* tag, const char* name, size_t length) {
        // Shifted in byte by byte, not copied through memory: a literal's words
        // become constants, and no partial store stands before the compare.
        uint64_t want[2] = {0, 0};
        for (size_t i = 0; i < length; ++i) want[i / 8] |= uint64_t(uint8_t(name[i])) << (8 * (i % 8));
        uint64_t have[2];
        std::memcpy(have, tag, sizeof have);
        const uint64_t low = length >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * length)) - 1;
        if ((have[0] & low) != want[0]) return false;
        if (length <= 8) return true;
        const uint64_t high = length >= 16 ? ~uint64_t(0) : (uint64_t(1) << (8 * (length - 8))) - 1;
        return (have[1] & high) == want[1];
    }
    size_t FindCloseTag(const char* name, size_t nameLength);
    // Whether the 16 bytes at p begin with the current tag's name of that length.
    bool SameName(const uint8_t* p, size_t length) const;
    // FindCloseTag for the current tag's name.
    size_t FindCurrentClose();
    // FindCurrentClose's search where the value is not closed at the first '<'.
    [[gnu::noinline]] size_t SearchCurrentClose();
    template <class Closes>
    size_t FindClose(size_t nameLength, Closes closesAt);
    std::string_view TakeValue(const char* name);
    size_t TakeNumber(const char* name);
    CString DecodeString(std::string_view bytes) const;

    uint32_t m_dwFlags = 0;
    int32_t m_nFileType = 0;
    int32_t m_nFileVersion = 0;
    int64_t m_tFileDate = 0;
    int32_t m_nApplication = 0;
    int32_t m_nAppVersion = 0;
    int32_t m_nUserOrg = 0;
    int32_t m_nUser = 0;

    uint8_t* m_pBuffer = nullptr;  // malloc'd
    size_t m_nSize = 0;            // write mode: capacity; read mode: bytes held
    size_t m_nCursor = 0;
    size_t m_nBodyStart = 0;
    size_t m_nTrailerLength = 0;
    size_t m_nBodyLength = 0;
    size_t m_nFinalLength = 0;

    char m_szTag[kMaxTag + 1] = {};
    size_t m_nTagLength = 0;
    char m_szValue[kMaxValue + 1] = {};
    CString m_strError;

    std::unique_ptr<CFile> m_pFile;
    CString m_strPath;
    bool m_bFileBacked = false;
    bool m_bAbandoned = false;  // an allocation was cancelled: the write is given up
    bool m_bClosed = false;
    // While a memory reader starts: m_pBuffer is the caller's bytes, read only,
    // until the body is inflated out of them or they are copied.
    bool m_bBorrowed = false;
    uint32_t m_nCodePage = 65001;
};
