#pragma once
// Runs a program as a child process, without a shell: its standard output and
// error, its exit status, and a time limit after which it is killed.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;        // the exit status; -1 when killed by a signal or not started
    bool timedOut = false;  // killed at the time limit
};

// argv[0] is the program's path. env entries are added to the child's environment.
ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                         const std::map<std::string, std::string>& env = {});

// The built host (next to the test executables).
std::string HostProgramPath();

}  // namespace testsupport
