/*
 * Opens a file or an address with the desktop's xdg-open, or hands the request to a launcher set
 * by the program. ShellExecute packs its arguments into a ShellRequest, copies the launcher under
 * the lock and calls it, or DefaultShellLaunch when none is set. The number returned is cast to a
 * handle; as on Windows, a value above 32 means success.
 */
#include "platform/ui/Shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {

std::mutex& LauncherLock() {
    // Never deleted, so the lock and the launcher stay usable while other statics are destroyed at
    // exit.
    static auto* lock = new std::mutex();
    return *lock;
}
ShellLauncher& Launcher() {
    static auto* launcher = new ShellLauncher();
    return *launcher;
}

// An address carries a scheme of letters before "://" or "mailto:".
bool IsAddress(const std::string& s) {
    const size_t colon = s.find(':');
    // A scheme needs at least two characters, so a name like c:/x counts as a path.
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        const char c = s[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
            return false;
    }
    return s.compare(colon, 3, "://") == 0 || s.compare(0, colon + 1, "mailto:") == 0;
}

}  // namespace

ShellLauncher SetShellLauncher(ShellLauncher launcher) {
    std::lock_guard<std::mutex> guard(LauncherLock());
    // The old launcher is handed back so that the caller can put it in place again later.
    ShellLauncher old = std::move(Launcher());
    Launcher() = std::move(launcher);
    return old;
}

int DefaultShellLaunch(const ShellRequest& request) {
    if (!request.verb.IsEmpty() && request.verb.CompareNoCase(L"open") != 0) return 31;
    std::string target = request.file.ToUtf8();
    if (target.empty()) return 2;
    if (!IsAddress(target)) {
        // A path is made absolute, so that no target reads as an option of the opener.
        if (target[0] != '/') {
            std::string base = request.directory.ToUtf8();
            if (base.empty()) {
                char cwd[4096];
                if (!getcwd(cwd, sizeof(cwd))) return 3;
                base = cwd;
            }
            target = base + "/" + target;
        }
        struct stat st {};
        if (stat(target.c_str(), &st) != 0) {
            if (errno == EACCES) return 5;
            // Separates a missing file from a missing folder: for /a/b.txt the answer is 2 if /a
            // is a directory and 3 if it is not.
            const size_t slash = target.rfind('/');
            const std::string folder = slash == 0 ? "/" : target.substr(0, slash);
            struct stat dir {};
            return stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) ? 2 : 3;
        }
        if (access(target.c_str(), R_OK) != 0) return 5;
    }
    char opener[] = "xdg-open";
    // The spawn call takes writable strings, hence the copy with its own terminator. No shell
    // reads the target, so spaces and quotes need no escaping.
    std::vector<char> arg(target.begin(), target.end());
    arg.push_back('\0');
    char* argv[] = {opener, arg.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
    if (rc == ENOENT || rc == EACCES) return 31;
    if (rc != 0) return 0;
    // Not waited for: the opener's own fate is not ours to report; it is reaped.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 42;
}

HINSTANCE ShellExecute(HWND, LPCTSTR verb, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory, int show) {
    ShellRequest r;
    r.verb = verb ? verb : L"";
    r.file = file ? file : L"";
    r.parameters = parameters ? parameters : L"";
    r.directory = directory ? directory : L"";
    r.show = show;
    // The launcher is copied so that the lock is free while it runs; it may then call
    // SetShellLauncher itself without a deadlock.
    ShellLauncher launcher;
    {
        std::lock_guard<std::mutex> guard(LauncherLock());
        launcher = Launcher();
    }
    const int result = launcher ? launcher(r) : DefaultShellLaunch(r);
    return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(result));
}
