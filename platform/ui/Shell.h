#pragma once
// The shell's "open" verb through a replaceable launcher. The default starts
// xdg-open with the target as its one argument, never through a shell.

#include <functional>

#include "platform/ui/WinUser.h"

struct ShellRequest {
    CString verb;        // "open" (an empty verb means the same)
    CString file;        // an address, or a path (made absolute)
    CString parameters;
    CString directory;
    int show = SW_SHOWNORMAL;
};

// The shell result: above 32 for success; 2 file not found, 3 path not found,
// 5 access denied, 31 no application for it.
using ShellLauncher = std::function<int(const ShellRequest&)>;
// Installs a launcher (an empty one restores the default); returns the previous.
ShellLauncher SetShellLauncher(ShellLauncher launcher);

// The platform's call; the result is the shell result as a handle value.
HINSTANCE ShellExecute(HWND owner, LPCTSTR verb, LPCTSTR file, LPCTSTR parameters, LPCTSTR directory, int show);

// The default launcher, for tests that run it with a stub opener.
int DefaultShellLaunch(const ShellRequest& request);
