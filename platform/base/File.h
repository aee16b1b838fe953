#pragma once
// Files with the framework's open modes and sharing rules. Sharing is exact
// within the process and advisory (flock) between processes.

#include <cstdint>
#include <exception>
#include <string>

#include "platform/base/String.h"

class CFileException : public std::exception {
public:
    enum Cause {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException() = default;
    CFileException(int cause, int osError, const CString& fileName, bool duringOpen = false)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName), m_bDuringOpen(duringOpen) {}

    // Our text: the file and the system's reason; false (and empty) when there is no cause.
    bool GetErrorMessage(CString& text) const;
    CString GetErrorMessage() const;
    const char* what() const noexcept override;

    static int CauseFromErrno(int err);

    int m_cause = none;
    int m_lOsError = 0;   // errno
    CString m_strFileName;
    bool m_bDuringOpen = false;  // raised by Open: the text says the file could not be opened

private:
    mutable std::string m_what;
};

class CFile {
public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };

    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // false and the cause in *error on failure; a file already open stays open.
    // The sharing check comes before modeCreate truncates, so a refused open
    // never touches the data of the handle that holds the file.
    bool Open(const CString& path, uint32_t flags, CFileException* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }
    const CString& GetFilePath() const { return m_path; }

    // These throw CFileException on failure, as the framework does.
    uint64_t GetLength() const;
    uint32_t Read(void* buffer, uint32_t count);
    void Write(const void* buffer, uint32_t count);
    void SetLength(uint64_t length);
    uint64_t Seek(int64_t offset, int from);
    uint64_t SeekToBegin() { return Seek(0, begin); }
    void Flush();
    void Close();
    void Abort();  // closes without throwing

    enum SeekPosition { begin = 0, current = 1, end = 2 };

private:
    [[noreturn]] void Throw(int err, int cause = -1) const;
    void CheckOpen() const;
    void Release();

    int m_fd = -1;
    CString m_path;
    uint32_t m_flags = 0;
    uint64_t m_dev = 0, m_ino = 0;
};

// Replaces the whole file: writes a temporary file beside the target, flushes it,
// keeps the target's mode bits and renames it over. On failure the target is
// untouched and the cause is returned in *error. A symbolic link is followed, so
// the file it names is replaced. Sharing is not checked: the caller holds the
// file open to claim it.
bool ReplaceFileContents(const CString& path, const void* data, size_t size, CFileException* error);

// The same rule for a writer that needs a path of its own (a library that
// writes by name): Create makes an empty temporary file beside the target,
// with the target's mode bits (a symbolic link is followed); the writer fills
// TempPath() or Write() appends; Commit renames it over the target. A file
// not committed is removed by Discard or when the object goes, so a failure
// leaves the target as it was and nothing beside it.
class CReplacementFile {
public:
    CReplacementFile() = default;
    ~CReplacementFile();
    CReplacementFile(const CReplacementFile&) = delete;
    CReplacementFile& operator=(const CReplacementFile&) = delete;

    bool Create(const CString& target, CFileException* error);
    bool Write(const void* data, size_t size, CFileException* error);
    bool Commit(CFileException* error);
    void Discard();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& TempPath() const { return m_temp; }

private:
    bool Fail(int err, int cause, CFileException* error);

    CString m_strTarget;
    std::string m_temp, m_target, m_dir;
    int m_fd = -1;
};

// Paths for the system: a wide path to the bytes handed to the kernel (UTF-8).
std::string PathToNative(const CString& path);
