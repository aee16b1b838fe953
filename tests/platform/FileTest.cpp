/*
 * Exercises CFile and ReplaceFileContents on real files in temporary directories: sharing,
 * opening, reading and writing, and replacing a whole file. A refused Open is seen as a false
 * result plus the cause in the CFileException passed in, while an operation that fails on a CFile
 * throws the exception instead. Sharing is tested between handles of this process and again
 * between processes. For the second, ChildHolder forks a child that opens the file, reports over a
 * pipe and holds it until released, so the parent can try its own open in between. Code that
 * lowers a process limit runs through InChild, which keeps the change out of the test process.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/base/File.h"
#include "support/Support.h"

namespace {

using testsupport::TempDir;

constexpr uint32_t R = CFile::modeRead, W = CFile::modeWrite, RW = CFile::modeReadWrite;
constexpr uint32_t Excl = CFile::shareExclusive, DenyW = CFile::shareDenyWrite, DenyR = CFile::shareDenyRead,
                   DenyNone = CFile::shareDenyNone, Compat = CFile::shareCompat;

// Names come in the order readdir gives them, which is not sorted. A directory that cannot be
// opened gives an empty list, just like an empty directory.
std::vector<std::string> ListDir(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// A child process that opens the file with the flags, reports the result over a
// pipe and holds the file until it is let go.
class ChildHolder {
public:
    // Returns only after the child has tried its open and reported, so the caller can test against
    // the held file at once without a race.
    ChildHolder(const CString& path, uint32_t flags) {
        // The child writes its one-byte result to "up". Nothing is ever written to "down": closing
        // the parent's end of it is the signal to let go.
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0) throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            close(up[0]);
            // The child must drop its own copy of the write end. With that copy open, its read
            // below would never see end of file and the child would never leave.
            close(down[1]);
            CFile f;
            const char ok = f.Open(path, flags) ? 'y' : 'n';
            if (write(up[1], &ok, 1) != 1) _exit(3);
            // Blocks while the parent keeps its end open. The close makes read return 0, which is
            // not an error, so the child goes on to _exit(0). That skips the destructor of f, and
            // the system frees the file as the process ends.
            char c;
            if (read(down[0], &c, 1) < 0) _exit(4);
            _exit(0);
        }
        // With the parent's copy of this write end closed, a child that dies before reporting
        // gives end of file below instead of a read that waits forever.
        close(up[1]);
        close(down[0]);
        m_release = down[1];
        char ok = 0;
        // No byte means the child died early. The '?' then counts as not opened, the same as an
        // 'n'.
        if (read(up[0], &ok, 1) != 1) ok = '?';
        close(up[0]);
        m_opened = ok == 'y';
    }
    ~ChildHolder() { Release(); }
    bool Opened() const { return m_opened; }
    // May be called more than once: m_pid is -1 after the first call, so the destructor does
    // nothing after an explicit release. It waits for the child to exit, so the child's hold on
    // the file is gone when it returns.
    void Release() {
        if (m_pid <= 0) return;
        close(m_release);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_opened = false;
};

// Runs fn in a forked child and answers its exit code.
template <class F>
int InChild(F fn) {
    const pid_t pid = fork();
    // _exit ends the child without running destructors of the objects it copied from the parent,
    // or handlers registered with atexit. Only the low 8 bits of the result reach the parent, so
    // fn should answer 0 to 255.
    if (pid == 0) _exit(fn());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives 100 plus the signal number, for example 109 for SIGKILL
    // (9), so a crash is not taken for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// ---- sharing ----

struct ShareCase {
    const char* name;
    // The first set of flags is opened and held while the second is tried.
    uint32_t first, second;
    bool secondOpens;
};

// The rule works in both directions: each handle's access must be allowed by the share mode of the
// other. A deny-write reader thus blocks a later writer, and a writer already there blocks a later
// deny-write reader. Two deny-write updaters fail because each writes what the other denies, while
// a deny-read writer still lets a second writer in.
TEST(FileShareTest, WithinTheProcessFollowsTheFrameworkRule) {
    const ShareCase cases[] = {
        {"exclusive reader, exclusive reader", R | Excl, R | Excl, false},
        {"compat acts as exclusive", R | Compat, R | DenyNone, false},
        {"two deny-write readers", R | DenyW, R | DenyW, true},
        {"deny-write reader, writer", R | DenyW, W | DenyNone, false},
        {"writer, deny-write reader", W | DenyNone, R | DenyW, false},
        {"deny-none reader, deny-none writer", R | DenyNone, W | DenyNone, true},
        {"two deny-none writers", W | DenyNone, RW | DenyNone, true},
        {"deny-read writer, deny-none reader", W | DenyR, R | DenyNone, false},
        {"deny-read writer, deny-none writer", W | DenyR, W | DenyNone, true},
        {"deny-none reader, exclusive", R | DenyNone, R | Excl, false},
        {"two shared updaters", RW | DenyW, RW | DenyW, false},
    };
    TempDir dir;
    dir.Write("f", "data");
    const CString path = dir.WFile("f");
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFile first, second;
        ASSERT_TRUE(first.Open(path, c.first));
        CFileException e;
        EXPECT_EQ(second.Open(path, c.second, &e), c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
            EXPECT_EQ(e.m_strFileName, path);
            EXPECT_EQ(e.GetErrorMessage(), CString(L"A sharing violation occurred while accessing ") + path + L".");
            // The same object is used again, which also shows that a refused Open leaves a CFile
            // closed and ready for another try.
            first.Close();
            EXPECT_TRUE(second.Open(path, c.second)) << "closing the holder frees the file";
        }
    }
    // None of the cases has modeCreate, so even the opens for writing must leave the contents
    // alone.
    EXPECT_EQ(dir.Read("f"), "data");
}

// modeCreate would empty the file, so the sharing check has to come before the truncation. Were
// the order reversed, Open would still fail but "keep me" would be gone.
TEST(FileShareTest, ARefusedCreateDoesNotTruncateTheHeldFile) {
    TempDir dir;
    dir.Write("f", "keep me");
    CFile holder, second;
    ASSERT_TRUE(holder.Open(dir.WFile("f"), R | DenyW));
    CFileException e;
    EXPECT_FALSE(second.Open(dir.WFile("f"), W | CFile::modeCreate | Excl, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(dir.Read("f"), "keep me");
}

// Two names lead to one inode here, so handles must be matched by the identity of the file. A
// comparison of path strings would let the second open through.
TEST(FileShareTest, AHardLinkIsTheSameFile) {
    TempDir dir;
    dir.Write("f", "x");
    ASSERT_EQ(link(dir.File("f").c_str(), dir.File("g").c_str()), 0);
    CFile a, b;
    ASSERT_TRUE(a.Open(dir.WFile("f"), W | Excl));
    EXPECT_FALSE(b.Open(dir.WFile("g"), R | DenyNone));
}

TEST(FileShareTest, AnotherProcessHoldingTheFileIsHonoured) {
    TempDir dir;
    dir.Write("f", "x");
    const CString path = dir.WFile("f");
    struct Case { const char* name; uint32_t child, parent; bool parentOpens; } cases[] = {
        {"exclusive writer holds", W | Excl, R | DenyNone, false},
        {"deny-none reader holds, exclusive wanted", R | DenyNone, W | Excl, false},
        {"deny-none reader holds, deny-none writer", R | DenyNone, W | DenyNone, true},
        {"deny-write reader holds, writer wanted", R | DenyW, W | DenyW, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The child opens the file before the parent's f exists, so the child is always the first
        // holder. In the case where both opens succeed, the destructor lets the child go at the
        // end of the round.
        ChildHolder child(path, c.child);
        ASSERT_TRUE(child.Opened());
        CFile f;
        CFileException e;
        EXPECT_EQ(f.Open(path, c.parent, &e), c.parentOpens);
        if (!c.parentOpens) {
            EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
            // Release waits for the child to end, so the next open cannot run ahead of the system
            // freeing the file.
            child.Release();
            EXPECT_TRUE(f.Open(path, c.parent)) << "the child's exit frees the file";
        }
    }
}

// What another process meets depends on all handles this process has on the file together. The
// test adds and closes handles in turn and probes with a new child after each change, so every
// probe reflects only the handles open at that moment.
TEST(FileShareTest, TheLockBetweenProcessesFollowsTheHandlesOfThisOne) {
    TempDir dir;
    dir.Write("f", "x");
    const CString path = dir.WFile("f");
    CFile reader, guard;
    ASSERT_TRUE(reader.Open(path, R | DenyNone));
    ASSERT_TRUE(guard.Open(path, R | DenyW));  // now denies: exclusive between processes
    // The temporary holder lives until the end of this statement. Its child is gone before the
    // next line runs and cannot disturb the later probes.
    EXPECT_FALSE(ChildHolder(path, R | DenyNone).Opened());
    guard.Close();  // back to shared
    EXPECT_TRUE(ChildHolder(path, R | DenyNone).Opened());

    // A handle that needs the exclusive lock while another process shares the
    // file is refused, and the shared lock of the first handle survives.
    ChildHolder child(path, R | DenyNone);
    ASSERT_TRUE(child.Opened());
    CFile writer;
    CFileException e;
    // Within this process nothing forbids this open: reader denies nothing and does not write. The
    // refusal can only come from the other process.
    EXPECT_FALSE(writer.Open(path, W | DenyW, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    // With this child gone, the refusal of the next one can only be due to the lock that reader
    // still has. Had the failed open above dropped or lost that lock, the exclusive child would
    // get in.
    child.Release();
    EXPECT_FALSE(ChildHolder(path, W | Excl).Opened());
    reader.Close();
    EXPECT_TRUE(ChildHolder(path, W | Excl).Opened());
}

// ---- opening ----

TEST(FileOpenTest, CreateTruncatesUnlessToldNotTo) {
    TempDir dir;
    dir.Write("f", "old contents");
    {
        CFile f;
        ASSERT_TRUE(f.Open(dir.WFile("f"), W | CFile::modeCreate | CFile::modeNoTruncate | Excl));
        // "old contents" is 12 bytes long, so nothing was cut.
        EXPECT_EQ(f.GetLength(), 12u);
    }
    EXPECT_EQ(dir.Read("f"), "old contents");
    {
        CFile f;
        ASSERT_TRUE(f.Open(dir.WFile("f"), W | CFile::modeCreate | Excl));
        EXPECT_EQ(f.GetLength(), 0u);
    }
    CFile g;
    // modeNoTruncate only spares a file that exists. A missing one is still created, with length
    // 0.
    ASSERT_TRUE(g.Open(dir.WFile("new"), RW | CFile::modeCreate | CFile::modeNoTruncate));
    EXPECT_EQ(g.GetLength(), 0u);
}

TEST(FileOpenTest, FailuresCarryCauseErrnoNameAndText) {
    TempDir dir;
    dir.Write("plain", "x");
    mkdir(dir.File("sub").c_str(), 0777);
    // Each row pairs a path and flags with the expected cause and errno. "plain/x" uses a regular
    // file as a directory, which gives ENOTDIR. The system's own open lets a directory be opened
    // for reading, so EISDIR for "sub" needs a check beyond that call. The name of 300 characters
    // is over the usual limit of 255 bytes. "plain" exists, so the two rows with EINVAL fail
    // because of their flags and not their path.
    struct Case { std::string path; uint32_t flags; int cause; int err; } cases[] = {
        {dir.File("missing"), R, CFileException::fileNotFound, ENOENT},
        {dir.File("nodir/x"), W | CFile::modeCreate, CFileException::fileNotFound, ENOENT},
        {dir.File("plain/x"), R, CFileException::badPath, ENOTDIR},
        {dir.File("sub"), R, CFileException::accessDenied, EISDIR},
        {dir.File(std::string(300, 'n')), R, CFileException::badPath, ENAMETOOLONG},
        {dir.File("plain"), 0x3, CFileException::genericException, EINVAL},
        {dir.File("plain"), R | 0x50, CFileException::genericException, EINVAL},
        {"", R, CFileException::fileNotFound, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CFile f;
        // A new exception for each row, so no cause or name can be left over from the row before.
        CFileException e;
        EXPECT_FALSE(f.Open(CString(c.path), c.flags, &e));
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(e.m_cause, c.cause);
        EXPECT_EQ(e.m_lOsError, c.err);
        EXPECT_EQ(e.m_strFileName, CString(c.path));
    }
    CFile f;
    CFileException e;
    ASSERT_FALSE(f.Open(dir.WFile("missing"), R, &e));
    // The text is made of the path, the system's message for the errno and a full stop. The wide
    // message and the narrow what() must agree.
    EXPECT_EQ(e.GetErrorMessage(), CString("Cannot open " + dir.File("missing") + ": No such file or directory."));
    EXPECT_STREQ(e.what(), ("Cannot open " + dir.File("missing") + ": No such file or directory.").c_str());

    CFile open;
    ASSERT_TRUE(open.Open(dir.WFile("plain"), R));
    EXPECT_FALSE(open.Open(dir.WFile("plain"), R, &e)) << "an open file stays as it is";
    EXPECT_TRUE(open.IsOpen());

    // An exception without an error has no text. The call then answers false and clears the
    // string, so a caller never shows the stale text.
    CString text = L"stale";
    EXPECT_FALSE(CFileException().GetErrorMessage(text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST(FileOpenTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    TempDir dir;
    CFileException e;
    // Starts as true so that the check below fails if the callback never gets as far as setting
    // it.
    bool opened = true;
    // A plain open of a FIFO for reading blocks until some process opens it for writing. The
    // helper must report that the call came back with no writer around.
    ASSERT_TRUE(testsupport::ReturnsWithoutWriterOnFifo(dir.File("pipe"), [&] {
        CFile f;
        opened = f.Open(dir.WFile("pipe"), R, &e);
    }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    EXPECT_EQ(e.m_strFileName, dir.WFile("pipe"));
    // Not for writing either, which without a reader would wait as well.
    CFile w;
    EXPECT_FALSE(w.Open(dir.WFile("pipe"), W | CFile::modeCreate | CFile::modeNoTruncate, &e));
    EXPECT_FALSE(w.IsOpen());
}

TEST(FileOpenTest, NonAsciiNamesReachTheSystemAsUtf8) {
    TempDir dir;
    const CString path = CString(dir.Path()) + L"/Gr\u00f6\u00dfe \u20ac.txt";
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, so \x9fe would be read as one escape.
    EXPECT_EQ(PathToNative(path), dir.Path() + "/Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac.txt");
    CFile f;
    ASSERT_TRUE(f.Open(path, W | CFile::modeCreate));
    f.Write("1", 1);
    f.Close();
    EXPECT_EQ(testsupport::ReadFileBytes(PathToNative(path)), "1");
    CFileException e;
    // The null character is joined on as its own CString, as a literal containing it would end
    // there when read as a C string. Handed to the system, the path would be cut to ".../a" and
    // name another file, so it has to be refused with badPath.
    EXPECT_FALSE(f.Open(CString(dir.Path()) + L"/a" + CString(L'\0') + L"b", R, &e));
    EXPECT_EQ(e.m_cause, CFileException::badPath);
    EXPECT_FALSE(ReplaceFileContents(CString(dir.Path()) + L"/a" + CString(L'\0') + L"b", "x", 1, &e));
    EXPECT_EQ(e.m_cause, CFileException::badPath);
    EXPECT_NE(access(dir.File("a").c_str(), F_OK), 0) << "nothing written under the cut name";
}

TEST(FileOpenTest, CauseFromErrno) {
    // Several errno values share a cause. EFBIG counts as diskFull, which the full-disk test below
    // depends on. EWOULDBLOCK is what a non-blocking lock request gives when someone else has the
    // lock, hence sharingViolation. EXDEV ends as genericException, as EINVAL does in the failing
    // opens above.
    const std::pair<int, int> cases[] = {
        {0, CFileException::none},
        {ENOENT, CFileException::fileNotFound},
        {EACCES, CFileException::accessDenied},
        {EPERM, CFileException::accessDenied},
        {EROFS, CFileException::accessDenied},
        {ENOSPC, CFileException::diskFull},
        {EFBIG, CFileException::diskFull},
        {EDQUOT, CFileException::diskFull},
        {EMFILE, CFileException::tooManyOpenFiles},
        {ENOTDIR, CFileException::badPath},
        {ENAMETOOLONG, CFileException::badPath},
        {EIO, CFileException::hardIO},
        {EWOULDBLOCK, CFileException::sharingViolation},
        {EXDEV, CFileException::genericException},
    };
    for (const auto& [err, cause] : cases) EXPECT_EQ(CFileException::CauseFromErrno(err), cause) << err;
}

// ---- operations ----

TEST(FileOperationTest, ReadWriteSeekLengthRoundTrip) {
    TempDir dir;
    CFile f;
    ASSERT_TRUE(f.Open(dir.WFile("f"), RW | CFile::modeCreate | Excl));
    f.Write("hello world", 11);
    f.Flush();
    EXPECT_EQ(f.GetLength(), 11u);
    // Five back from the end of 11 bytes is offset 6, the "w" of "world".
    EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
    char buf[16] = {};
    // Asks for 16 bytes where 5 are left. A short count is a normal result and not an error.
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    EXPECT_EQ(std::string(buf, 5), "world");
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u) << "end of file";
    f.SetLength(5);
    EXPECT_EQ(f.GetLength(), 5u);
    // The reads above ended at offset 11, past the new end, so the position is set explicitly
    // before reading again.
    f.SeekToBegin();
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);
    // The read stopped at offset 5, the new end of the file, so the "!" is added after "hello".
    f.Write("!", 1);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(dir.Read("f"), "hello!");
}

TEST(FileOperationTest, FailuresThrowWithTheFileName) {
    TempDir dir;
    dir.Write("f", "abc");
    const CString path = dir.WFile("f");
    // Runs one operation and answers the cause of the CFileException it throws, or -1 if it throws
    // nothing. It also checks the file name and that there is a message. Both returns must have
    // the same type, so m_cause has to be an int.
    auto cause = [&](auto op) {
        try {
            op();
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_strFileName, path);
            EXPECT_FALSE(e.GetErrorMessage().IsEmpty());
            return e.m_cause;
        }
        return -1;
    };
    CFile r;
    ASSERT_TRUE(r.Open(path, R | DenyNone));
    char buf[4];
    EXPECT_EQ(cause([&] { r.Write("x", 1); }), CFileException::accessDenied);
    EXPECT_EQ(cause([&] { r.SetLength(0); }), CFileException::accessDenied);
    EXPECT_EQ(cause([&] { r.Seek(-10, CFile::begin); }), CFileException::badSeek);
    // An unknown origin gives the same cause as an offset before the start of the file.
    EXPECT_EQ(cause([&] { r.Seek(0, 7); }), CFileException::badSeek);
    CFile w;
    // Both handles deny nothing, so w can open the file while r still has it.
    ASSERT_TRUE(w.Open(path, W | DenyNone));
    EXPECT_EQ(cause([&] { w.Read(buf, 1); }), CFileException::accessDenied);
    w.Close();
    // The helper also compares the file name, so a CFile must still know its path after Close.
    EXPECT_EQ(cause([&] { w.Read(buf, 1); }), CFileException::invalidFile);
    EXPECT_EQ(cause([&] { w.GetLength(); }), CFileException::invalidFile);
    EXPECT_EQ(dir.Read("f"), "abc");
}

// ---- whole-file replacement ----

TEST(ReplaceFileTest, ReplacesKeepingModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    dir.Write("f", "old");
    // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
    // did not carry the mode over would show.
    chmod(dir.File("f").c_str(), 0640);
    CFileException e;
    ASSERT_TRUE(ReplaceFileContents(dir.WFile("f"), "new bytes", 9, &e));
    EXPECT_EQ(dir.Read("f"), "new bytes");
    struct stat st;
    ASSERT_EQ(stat(dir.File("f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // Under this umask a new file gets 0666 & ~027 = 0640. The umask belongs to the whole process,
    // so the old one is put back right after the call.
    const mode_t old = umask(027);
    ASSERT_TRUE(ReplaceFileContents(dir.WFile("fresh"), "", 0, &e));
    umask(old);
    ASSERT_EQ(stat(dir.File("fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "0666 less the umask";
    EXPECT_EQ(st.st_size, 0);

    // Only "f" and "fresh" may remain. A third name would be a leftover temporary file.
    EXPECT_EQ(ListDir(dir.Path()).size(), 2u);
}

TEST(ReplaceFileTest, FollowsASymbolicLink) {
    TempDir dir;
    dir.Write("real", "old");
    ASSERT_EQ(symlink("real", dir.File("link").c_str()), 0);
    // The link holds the relative name "real", which is resolved from the link's own directory.
    // The call also shows that the exception pointer may be null when the replacement succeeds.
    ASSERT_TRUE(ReplaceFileContents(dir.WFile("link"), "new", 3, nullptr));
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. Renaming a new file onto the
    // link's name would have left a regular file here and the old bytes in "real".
    ASSERT_EQ(lstat(dir.File("link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(dir.Read("real"), "new");
}

TEST(ReplaceFileTest, FailuresLeaveTheTargetAndReportTheCause) {
    TempDir dir;
    mkdir(dir.File("sub").c_str(), 0777);
    CFileException e;
    EXPECT_FALSE(ReplaceFileContents(dir.WFile("nodir/f"), "x", 1, &e));
    EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(e.m_strFileName, dir.WFile("nodir/f"));
    // The target is a directory. It must be refused, and nothing may be left inside it.
    EXPECT_FALSE(ReplaceFileContents(dir.WFile("sub"), "x", 1, &e));
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);
    EXPECT_EQ(ListDir(dir.File("sub")).size(), 0u);
}

TEST(ReplaceFileTest, AFullDiskKeepsTheOldBytes) {
    TempDir dir;
    const std::string old(3000, 'o');
    dir.Write("f", old);
    const CString path = dir.WFile("f");
    // The child's file size limit stands in for a full disk.
    const int code = InChild([&] {
        // By default SIGXFSZ kills a process that writes past its limit. Ignored, it lets the
        // write fail with EFBIG, so the error path can run.
        signal(SIGXFSZ, SIG_IGN);
        // The 100000 bytes do not fit in 4096, so the failure comes after part of the data could
        // be written. Lowering the hard limit cannot be undone by an ordinary process, which is
        // why this runs in a child.
        struct rlimit limit = {4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
        const std::string big(100000, 'n');
        CFileException e;
        // Each exit code names the step that went wrong: 10 for setting the limit, 1 for a
        // replacement that succeeded, 2 for the wrong cause and 3 for the wrong errno.
        if (ReplaceFileContents(path, big.data(), big.size(), &e)) return 1;
        if (e.m_cause != CFileException::diskFull) return 2;
        if (e.m_lOsError != EFBIG) return 3;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(dir.Read("f"), old);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{"f"}) << "the temporary file is removed";
}

}  // namespace
