/*
 * Implements file handles with share modes, and the replacement of a file's contents through a
 * temporary file. Opening a handle checks it against a process-wide table keyed by device and
 * inode, then against other processes through flock, and only then truncates; closing takes the
 * handle out of the table again. Table access is serialised by one mutex, which is also held
 * across a fork. A replacement goes through Create, Write and Commit in that order, and the target
 * keeps its old contents until Commit renames the temporary file over it.
 */
#include "platform/base/File.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kRead = 1, kWrite = 2;

// Every open handle of the process by file (device, inode): what it does and
// what it denies others. Exact within the process; between processes the entry's
// lock descriptor holds a flock (shared, or exclusive while any handle denies
// something). The lock hangs on one descriptor per file because flock locks
// belong to the open file description: two descriptors of this process on the
// same file would otherwise lock each other out.
struct Holder {
    const CFile* file;
    unsigned access;
    unsigned deny;
};

// Exists only while it has holders. A lockFd of -1 means that no flock is available and only the
// holder list is checked; level records the flock believed to be held, so that SetLevel can skip
// needless calls.
struct Entry {
    int lockFd = -1;
    int level = 0;  // 0 none, LOCK_SH, LOCK_EX
    std::vector<Holder> holders;
};

// Not recursive: code holding it must not call Release, which takes it again. Open therefore
// leaves the guarded block before it may call Abort.
std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

using TableMap = std::map<std::pair<uint64_t, uint64_t>, Entry>;

// A forked child is another process: it starts with no handles of its own, and
// its copies of the lock descriptors must not keep the parent's locks alive.
void ForkPrepare() { TableLock().lock(); }
// Undoes ForkPrepare in the parent; the child unlocks its own copy in ForkChild. Holding the mutex
// across the fork means the child never inherits a half-changed table.
void ForkParent() { TableLock().unlock(); }
void ForkChild();

// Call with TableLock held. The first use also registers the fork handlers. The map is never
// deleted, so files closed during static destruction can still reach it.
TableMap& Table() {
    static auto* table = [] {
        pthread_atfork(ForkPrepare, ForkParent, ForkChild);
        return new TableMap();
    }();
    return *table;
}

// Closing a copied descriptor does not drop the parent's flock, because the parent still has the
// same open file description; an explicit LOCK_UN would drop it. CFile objects copied into the
// child find no entry afterwards, and their Release does nothing.
void ForkChild() {
    for (auto& [key, e] : Table())
        if (e.lockFd >= 0) close(e.lockFd);
    Table().clear();
    TableLock().unlock();
}

// One denying handle is enough for an exclusive lock. Handles that deny nothing share the file
// with other processes that deny nothing.
int WantedLevel(const Entry& e) {
    for (const Holder& h : e.holders)
        if (h.deny) return LOCK_EX;
    return LOCK_SH;
}

// false on a conflict with another process.
bool SetLevel(Entry& e, int want) {
    if (e.lockFd < 0 || e.level == want) return true;
    // Must not wait: the table mutex is held, and blocking here would stall opens and closes in
    // the whole process.
    if (flock(e.lockFd, want | LOCK_NB) == 0) {
        e.level = want;
        return true;
    }
    const int err = errno;
    if (err == EWOULDBLOCK || err == EINTR) {
        // A failed conversion drops the lock held before; take it back.
        if (e.level && flock(e.lockFd, e.level | LOCK_NB) != 0) e.level = 0;
        return false;
    }
    // No flock on this file system: sharing stays exact within the process only.
    close(e.lockFd);
    // With -1 stored, later calls for this entry return true at the top without trying flock
    // again.
    e.lockFd = -1;
    e.level = 0;
    return true;
}

// Reads only the access bits (0x3) and the sharing bits (0x70); the create bits are left to Open.
// An undefined combination returns false, which Open reports as EINVAL.
bool DecodeFlags(uint32_t flags, unsigned& access, unsigned& deny) {
    switch (flags & 0x3) {
    case CFile::modeRead: access = kRead; break;
    case CFile::modeWrite: access = kWrite; break;
    case CFile::modeReadWrite: access = kRead | kWrite; break;
    default: return false;
    }
    switch (flags & 0x70) {
    case CFile::shareCompat:  // acts as exclusive
    case CFile::shareExclusive: deny = kRead | kWrite; break;
    case CFile::shareDenyWrite: deny = kWrite; break;
    case CFile::shareDenyRead: deny = kRead; break;
    case CFile::shareDenyNone: deny = 0; break;
    default: return false;
    }
    return true;
}

// 0 or the errno for a path the kernel cannot take.
int CheckNative(const std::string& native) {
    if (native.empty()) return ENOENT;
    // An embedded NUL would end the path early in c_str(), and a different file would be opened.
    if (native.find('\0') != std::string::npos) return EINVAL;
    return 0;
}

// Used for errors without an errno. The sharing, locking and end-of-file causes never get here, as
// GetErrorMessage words them itself.
const char* CauseText(int cause) {
    switch (cause) {
    case CFileException::fileNotFound: return "The file was not found";
    case CFileException::badPath: return "The path is invalid";
    case CFileException::tooManyOpenFiles: return "Too many open files";
    case CFileException::accessDenied: return "Access denied";
    case CFileException::invalidFile: return "The file is not open";
    case CFileException::removeCurrentDir: return "The current directory cannot be removed";
    case CFileException::directoryFull: return "The directory is full";
    case CFileException::badSeek: return "The file position could not be set";
    case CFileException::hardIO: return "A hardware error occurred";
    case CFileException::diskFull: return "The disk is full";
    default: return "An unspecified error occurred";
    }
}

}  // namespace

// ---------------------------------------------------------------------------

int CFileException::CauseFromErrno(int err) {
    // Several errno values share a cause, so callers that need the exact reason must look at the
    // stored errno as well. Unlisted values become genericException.
    switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBADF: return accessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return diskFull;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case ESPIPE: return badSeek;
    case EIO: return hardIO;
    case EWOULDBLOCK: return sharingViolation;
    case ENOLCK:
    case EDEADLK: return lockViolation;
    default: return genericException;
    }
}

// Returns false with empty text when there is no error. Otherwise the result reads like "Cannot
// open x: No such file or directory."
bool CFileException::GetErrorMessage(CString& text) const {
    text.Empty();
    if (m_cause == none) return false;
    const CString name = m_strFileName.IsEmpty() ? CString(L"an unnamed file") : m_strFileName;
    switch (m_cause) {
    case sharingViolation:
        text = CString(L"A sharing violation occurred while accessing ") + name + L".";
        return true;
    case lockViolation:
        text = CString(L"A locking violation occurred while accessing ") + name + L".";
        return true;
    case endOfFile:
        text = CString(L"An attempt was made to access ") + name + L" past its end.";
        return true;
    default: break;
    }
    char buffer[256];
    // The errno text is preferred because it is more exact than the cause. The returned pointer
    // need not point into buffer, so use reason and not buffer.
    const char* reason = m_lOsError ? strerror_r(m_lOsError, buffer, sizeof buffer) : CauseText(m_cause);
    text = CString(m_bDuringOpen ? L"Cannot open " : L"An error occurred while accessing ") + name + L": " +
           CString(reason) + L".";
    return true;
}

CString CFileException::GetErrorMessage() const {
    CString text;
    GetErrorMessage(text);
    return text;
}

// The text is kept in m_what so that the returned pointer stays valid after the call. Building it
// can throw, which a noexcept function must not let out, hence the fixed fallback.
const char* CFileException::what() const noexcept {
    try {
        m_what = GetErrorMessage().ToUtf8();
    } catch (...) {
        return "file error";
    }
    return m_what.c_str();
}

// ---------------------------------------------------------------------------

std::string PathToNative(const CString& path) { return path.ToUtf8(); }

// Abort and not Close, since Close can throw and a destructor must not.
CFile::~CFile() { Abort(); }

bool CFile::Open(const CString& path, uint32_t flags, CFileException* error) {
    // Fills in the caller's error object if there is one and returns false, so each failure path
    // is a single return.
    auto fail = [&](int cause, int err) {
        if (error) *error = CFileException(cause, err, path, true);
        return false;
    };
    // An object that is already open keeps its current file untouched.
    if (m_fd >= 0) return fail(CFileException::genericException, EINVAL);
    unsigned access = 0, deny = 0;
    if (!DecodeFlags(flags, access, deny)) return fail(CFileException::genericException, EINVAL);
    const std::string native = PathToNative(path);
    if (int err = CheckNative(native)) return fail(err == EINVAL ? CFileException::badPath : CFileException::fileNotFound, err);

    // Non-blocking, so that a FIFO or a device never holds the open; such a
    // file is refused below, and a regular file ignores the flag.
    int oflags = O_CLOEXEC | O_NONBLOCK | (access == kRead ? O_RDONLY : access == kWrite ? O_WRONLY : O_RDWR);
    if (flags & modeCreate) oflags |= O_CREAT;
    // Never O_TRUNC: the sharing check must come first.
    int fd;
    do fd = ::open(native.c_str(), oflags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int err = errno;
        return fail(CFileException::CauseFromErrno(err), err);
    }
    struct stat st;
    // A directory can be opened for reading, so it has to be refused here rather than by the open
    // call.
    const int statErr = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (statErr) {
        ::close(fd);
        return fail(CFileException::CauseFromErrno(statErr), statErr);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(CFileException::accessDenied, EINVAL);
    }
    // The flag was needed only for the open itself; reads and writes should block as usual.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    // Two paths that lead to the same file, such as hard links, give the same key and so meet in
    // the same entry.
    const auto key = std::make_pair(uint64_t(st.st_dev), uint64_t(st.st_ino));
    {
        // Held from the lookup until the holder is registered, so that two threads cannot both
        // pass the check with conflicting modes.
        std::lock_guard<std::mutex> guard(TableLock());
        auto& table = Table();
        auto it = table.find(key);
        const bool fresh = it == table.end();
        if (!fresh) {
            for (const Holder& h : it->second.holders) {
                // The check goes both ways: neither side may use what the other denies. If a
                // holder denies writing (2) and the new handle asks for read and write (3), 2 & 3
                // is nonzero and the open fails.
                if ((h.deny & access) || (deny & h.access)) {
                    ::close(fd);
                    return fail(CFileException::sharingViolation, EWOULDBLOCK);
                }
            }
        } else {
            it = table.emplace(key, Entry()).first;
            // A duplicate, so that the lock can outlive this handle: the first opener may close
            // while later holders still depend on the entry.
            it->second.lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
            if (it->second.lockFd < 0) {
                const int err = errno;
                table.erase(it);
                ::close(fd);
                return fail(CFileException::CauseFromErrno(err), err);
            }
        }
        Entry& e = it->second;
        // Added before the level is worked out so that its own deny mode counts; taken out again
        // if the lock cannot be had.
        e.holders.push_back(Holder{this, access, deny});
        if (!SetLevel(e, WantedLevel(e))) {
            e.holders.pop_back();
            // An entry that was there before belongs to the other holders and stays.
            if (fresh) {
                if (e.lockFd >= 0) ::close(e.lockFd);
                table.erase(it);
            }
            ::close(fd);
            return fail(CFileException::sharingViolation, EWOULDBLOCK);
        }
    }

    // Set before truncating, because Abort needs the descriptor and the key to undo the open.
    m_fd = fd;
    m_path = path;
    m_flags = flags;
    m_dev = key.first;
    m_ino = key.second;

    // Safe for other users of the file only at this point, after the sharing check. With
    // modeNoTruncate an existing file keeps its contents.
    if ((flags & modeCreate) && !(flags & modeNoTruncate)) {
        int r;
        do r = ftruncate(fd, 0);
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            const int err = errno;
            Abort();
            return fail(CFileException::CauseFromErrno(err), err);
        }
    }
    return true;
}

// Takes this handle out of the table using the key stored by Open. A missing entry is normal in a
// forked child, where the table was cleared.
void CFile::Release() {
    std::lock_guard<std::mutex> guard(TableLock());
    auto& table = Table();
    auto it = table.find(std::make_pair(m_dev, m_ino));
    if (it == table.end()) return;
    Entry& e = it->second;
    for (auto h = e.holders.begin(); h != e.holders.end(); ++h) {
        if (h->file == this) {
            e.holders.erase(h);
            break;
        }
    }
    if (e.holders.empty()) {
        if (e.lockFd >= 0) ::close(e.lockFd);  // drops the flock
        table.erase(it);
    } else if (e.lockFd >= 0 && WantedLevel(e) < e.level) {
        // Reached when the last denying holder has left but others remain: LOCK_SH (1) is below
        // LOCK_EX (2), so the lock is relaxed to let other processes in.
        if (flock(e.lockFd, LOCK_SH | LOCK_NB) == 0) e.level = LOCK_SH;
    }
}

// Never returns. A negative cause means that it is derived from err.
void CFile::Throw(int err, int cause) const {
    throw CFileException(cause >= 0 ? cause : CFileException::CauseFromErrno(err), err, m_path);
}

void CFile::CheckOpen() const {
    if (m_fd < 0) Throw(EBADF, CFileException::invalidFile);
}

uint64_t CFile::GetLength() const {
    CheckOpen();
    struct stat st;
    if (fstat(m_fd, &st) != 0) Throw(errno);
    return uint64_t(st.st_size);
}

// Repeats short reads, so a result below count means the end of the file was reached: asking for
// 10 bytes with 4 left returns 4. On an error it throws, and the position may already have moved.
uint32_t CFile::Read(void* buffer, uint32_t count) {
    CheckOpen();
    auto* p = static_cast<char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno);
        }
        if (n == 0) break;
        done += uint32_t(n);
    }
    return done;
}

// Writes all of count or throws; after an exception a first part may already be in the file.
void CFile::Write(const void* buffer, uint32_t count) {
    CheckOpen();
    const auto* p = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, p + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Throw(errno);
        }
        // Without this, a write that makes no progress would loop forever.
        if (n == 0) Throw(ENOSPC);
        done += uint32_t(n);
    }
}

void CFile::SetLength(uint64_t length) {
    CheckOpen();
    if ((m_flags & 0x3) == modeRead) Throw(EBADF);
    // off_t is signed, so a larger value would turn negative in the cast.
    if (length > uint64_t(INT64_MAX)) Throw(EFBIG);
    int r;
    do r = ftruncate(m_fd, off_t(length));
    while (r != 0 && errno == EINTR);
    if (r != 0) Throw(errno);
}

// Returns the new position counted from the start of the file. A position past the end is allowed
// and does not change the length.
uint64_t CFile::Seek(int64_t offset, int from) {
    CheckOpen();
    int whence;
    switch (from) {
    case begin: whence = SEEK_SET; break;
    case current: whence = SEEK_CUR; break;
    case end: whence = SEEK_END; break;
    // Throw does not return, so whence is always set when lseek is reached.
    default: Throw(EINVAL, CFileException::badSeek);
    }
    const off_t pos = lseek(m_fd, off_t(offset), whence);
    if (pos < 0) Throw(errno, CFileException::badSeek);
    return uint64_t(pos);
}

void CFile::Flush() {
    CheckOpen();
    // EINVAL and EROFS mean that this file cannot be synced at all, which is not treated as a lost
    // write.
    if (fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) Throw(errno);
}

void CFile::Close() {
    if (m_fd < 0) return;
    const int fd = m_fd;
    // Cleared first, so that even if the close below throws, the destructor does not close the
    // same number again after it may have been reused.
    m_fd = -1;
    // Done while fd is still open, which keeps the inode number from being given to another file
    // before the entry is gone.
    Release();
    // On Linux the descriptor is released even when close reports EINTR, so it must not be
    // retried.
    if (::close(fd) != 0 && errno != EINTR) Throw(errno);
}

// Same steps as Close, but a failing close is ignored so that this can run in destructors and
// error paths.
void CFile::Abort() {
    if (m_fd < 0) return;
    const int fd = m_fd;
    m_fd = -1;
    Release();
    ::close(fd);
}

// ---------------------------------------------------------------------------

CReplacementFile::~CReplacementFile() { Discard(); }

// Always returns false, so callers can return its result directly. The error names the path as the
// caller gave it, not the resolved target.
bool CReplacementFile::Fail(int err, int cause, CFileException* error) {
    if (error) *error = CFileException(cause >= 0 ? cause : CFileException::CauseFromErrno(err), err, m_strTarget);
    return false;
}

// Drops any unfinished replacement and prepares a new one. The temporary file goes into the
// target's own directory because rename cannot cross file systems.
bool CReplacementFile::Create(const CString& path, CFileException* error) {
    Discard();
    m_strTarget = path;
    std::string target = PathToNative(path);
    if (int err = CheckNative(target)) return Fail(err, err == EINVAL ? CFileException::badPath : CFileException::fileNotFound, error);

    struct stat st;
    // Follows a symbolic link so that the rename replaces the file behind it and leaves the link
    // in place. A dangling link makes realpath fail, and Create with it.
    if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = realpath(target.c_str(), nullptr);
        if (!resolved) return Fail(errno, -1, error);
        target = resolved;
        free(resolved);
    }
    bool exists = false;
    mode_t mode = 0;
    if (stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return Fail(EISDIR, -1, error);
        exists = true;
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return Fail(errno, -1, error);
    }

    const size_t slash = target.rfind('/');
    // "/d/x" splits into "/d" and "x", "/x" into "/" and "x", and a bare "x" gets "." as its
    // directory.
    const std::string dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    // O_EXCL with 0666 lets the kernel apply the umask to a new file.
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // For "/d/x" in process 42 with the counter at 0 this gives "/d/.x.42.0.tmp". Cutting the
        // base to 200 bytes leaves room for the additions within the usual 255-byte name limit.
        temp = dir + "/." + base.substr(0, 200) + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is retried, with the next counter value; the attempt limit
        // keeps this from going on endlessly.
        if (fd < 0 && (errno != EEXIST || attempt > 100)) return Fail(errno, -1, error);
    }
    // The new file should have the old one's exact mode, which open cannot give because the umask
    // is applied there.
    if (exists && fchmod(fd, mode) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(err, -1, error);
    }
    // Set only now, so the failure path above has to clean up by itself: Discard would not know of
    // the file yet.
    m_fd = fd;
    m_temp = temp;
    m_target = target;
    m_dir = dir;
    return true;
}

// Can be called repeatedly to append pieces. A failure discards the whole replacement, so later
// calls to Write or Commit fail with EBADF.
bool CReplacementFile::Write(const void* data, size_t size, CFileException* error) {
    if (m_fd < 0) return Fail(EBADF, CFileException::invalidFile, error);
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first because the calls in Discard can change errno.
            const int err = errno;
            Discard();
            return Fail(err, -1, error);
        }
        if (n == 0) {
            Discard();
            return Fail(ENOSPC, -1, error);
        }
        done += size_t(n);
    }
    return true;
}

// The order matters: contents are synced before the rename, so that a crash cannot leave the
// target name on data that never reached the disk.
bool CReplacementFile::Commit(CFileException* error) {
    if (m_fd < 0) return Fail(EBADF, CFileException::invalidFile, error);
    // The descriptor may not be the one the contents were written through; an
    // fsync of any descriptor of the file makes them durable all the same.
    if (fsync(m_fd) != 0) {
        const int err = errno;
        Discard();
        return Fail(err, -1, error);
    }
    const int fd = m_fd;
    // Keeps Discard from closing the descriptor twice; m_temp is still set, so a failure from here
    // on still removes the temporary file.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        Discard();
        return Fail(err, -1, error);
    }
    // Atomic: whoever opens the target gets either the old contents or the complete new ones.
    if (rename(m_temp.c_str(), m_target.c_str()) != 0) {
        const int err = errno;
        Discard();
        return Fail(err, -1, error);
    }
    // The temporary name is gone, so the destructor's Discard has nothing left to unlink.
    m_temp.clear();
    // Make the rename itself durable; a failure here leaves the new contents in place.
    const int dirFd = ::open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

// Can be called at any time and more than once; after a successful Commit it does nothing.
void CReplacementFile::Discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temp.empty()) ::unlink(m_temp.c_str());
    m_temp.clear();
}

// Stops at the first step that fails, which is also the one that fills in error; the destructor
// clears up whatever is left.
bool ReplaceFileContents(const CString& path, const void* data, size_t size, CFileException* error) {
    CReplacementFile file;
    return file.Create(path, error) && file.Write(data, size, error) && file.Commit(error);
}
