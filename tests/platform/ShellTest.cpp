// The shell's "open": the safe launch of xdg-open and the error texts.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "WindowTestUtil.h"
#include "foundation/ClipboardShell.h"
#include "support/Support.h"
#include "ui/Shell.h"

namespace {

// Puts a stub xdg-open first on PATH: it writes its argument count and its
// arguments, one a line, to a file.
class ShellTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        const char* path = std::getenv("PATH");
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        oldPath = path ? path : "";
        out = dir.File("args.txt");
        // Everything is written to a .tmp file first and renamed at the end, so a reader that
        // finds the final file finds it complete. The count goes on the first line and the
        // arguments follow.
        const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" > '" + out + ".tmp'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                   out + ".tmp'; done\nmv '" + out + ".tmp' '" + out + "'\n";
        dir.Write("xdg-open", script);
        chmod(dir.File("xdg-open").c_str(), 0755);
        // The stub's folder goes in front and the old path stays behind it, because the script
        // itself still has to find mv.
        setenv("PATH", (dir.Path() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        WindowFixture::TearDown();
    }
    // The script moves its file in place whole; "" when it never came.
    std::string WaitForArgs() {
        // The launched script runs on its own, so its output is polled for until the file can be
        // opened.
        std::string args;
        testsupport::PollUntil([&] {
            std::ifstream f(out);
            if (f) args.assign(std::istreambuf_iterator<char>(f), {});
            return bool(f);
        });
        return args;
    }
    testsupport::TempDir dir;
    std::string oldPath, out;
};

}  // namespace

TEST_F(ShellTest, AnAddressArrivesAsOneArgumentUnchanged) {
    testsupport::MessageBoxRecorder boxes;
    // A shell would split this text at "&" and ";" and run the "$(id)". A count of 1 with the text
    // unchanged shows that no shell interpreted it.
    const CString link = L"https://example.test/a?x=1&y=$(id);rm -rf ~";
    ShellOpenImpl(link, L"");
    EXPECT_EQ(WaitForArgs(), "1\n" + link.ToUtf8() + "\n");
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ShellTest, ARelativePathIsMadeAbsoluteSoItReadsAsNoOption) {
    dir.Write("-rf", "x");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The working folder belongs to the whole process, so it is put back right after the launch,
    // before the results are checked.
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    const int r = DefaultShellLaunch(ShellRequest{L"open", L"-rf", L"", L"", SW_SHOWNORMAL});
    ASSERT_EQ(chdir(cwd), 0);
    // Results above 32 mean success, as with ShellExecute; lower ones are error codes.
    EXPECT_GT(r, 32);
    EXPECT_EQ(WaitForArgs(), "1\n" + dir.File("-rf") + "\n");
}

TEST_F(ShellTest, AMissingFileShowsItsTextAndTheFile) {
    testsupport::MessageBoxRecorder boxes;
    const CString missing = dir.WFile("nothing.qzf");
    ShellOpenImpl(missing, L"");
    const MessageBoxRequest box = boxes.TakeOne();
    EXPECT_EQ(box.text, CString(L"The specified file was not found.\n") + missing);
    EXPECT_EQ(box.owner, nullptr);
    // Here the folder is missing too, not just the file, and that selects the other message.
    ShellOpenImpl(dir.WFile("no/such/folder.qzf"), L"");
    EXPECT_EQ(boxes.TakeOne().text, CString(L"The specified path was not found.\n") + dir.WFile("no/such/folder.qzf"));
}

TEST_F(ShellTest, NoOpenerGivesResult31sText) {
    // No xdg-open can be found on this path. TearDown restores the old value.
    setenv("PATH", "/nonexistent-folder", 1);
    testsupport::MessageBoxRecorder boxes;
    ShellOpenImpl(L"https://example.test/", L"");
    EXPECT_EQ(boxes.TakeOne().text, CString(L"There is no application associated with the given file name extension.\nhttps://example.test/"));
}

TEST_F(ShellTest, TheLauncherIsReplaceable) {
    std::vector<ShellRequest> seen;
    // The replacement records the request and returns 5, which the caller turns into the
    // access-denied text. The earlier launcher is kept so that it can be put back.
    ShellLauncher old = SetShellLauncher([&](const ShellRequest& r) {
        seen.push_back(r);
        return 5;
    });
    testsupport::MessageBoxRecorder boxes;
    ShellOpenImpl(L"C:/x.txt", L"");
    SetShellLauncher(old);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].verb, L"open");
    EXPECT_EQ(boxes.TakeOne().text, CString(L"The operating system denied access to the specified file.\nC:/x.txt"));
    // 42 is above 32 and so no error; its text is empty.
    EXPECT_EQ(ShellErrorText(42), CString());
}
