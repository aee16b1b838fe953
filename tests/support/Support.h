#pragma once
// Shared test helpers: a message-box recorder, an application-object fixture,
// guards for the clock, the time zone and the numeric locale, a temporary folder,
// and the bounded wait for what another thread or process brings.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/MessageBox.h"
#include "platform/base/String.h"
#include "platform/base/Time.h"

namespace testsupport {

// Keeps every box shown while it lives and answers from a script (the style's
// default answer when the script is empty). A box the test did not take by
// Take/TakeOne fails the test when the recorder goes.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void Answer(int id);                       // queues the answer for the next box
    std::vector<MessageBoxRequest> Take();     // all boxes so far, removed from the recorder
    MessageBoxRequest TakeOne();               // exactly one box expected
    size_t Count() const;
    // Drops the check at destruction (for a test about the check itself).
    std::vector<MessageBoxRequest> Abandon();

private:
    mutable std::mutex m_lock;
    std::vector<MessageBoxRequest> m_boxes;
    std::deque<int> m_answers;
    MessageBoxHandler m_previous;
};

// Resets every field of the application object before and after each test.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void SetClientId(int32_t id);
    void SetOptions(uint32_t options);
    void SetUnitSystem(int32_t system);
    // Sets the screen DPI and recomputes the scale and the pre-rounded sizes.
    void SetDpi(int32_t dpi);
};

void ResetApp();

class FixedClock {
public:
    explicit FixedClock(int64_t now);
    ~FixedClock();
    void Set(int64_t now);
    void Advance(int64_t seconds);

private:
    ClockFunction m_previous;
    std::shared_ptr<int64_t> m_now;
};

// Sets TZ for the guard's life.
class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* tz);
    ~TimeZoneGuard();

private:
    std::string m_old;
    bool m_had = false;
};

// Sets LC_NUMERIC (and the C++ global locale) for the guard's life; Ok() false
// when the locale is missing, with the reason in Reason().
class NumericLocaleGuard {
public:
    explicit NumericLocaleGuard(const char* name);
    ~NumericLocaleGuard();
    bool Ok() const { return m_ok; }
    std::string Reason() const { return m_reason; }

private:
    bool m_ok = false;
    std::string m_reason;
    std::string m_old;
};

#define SKIP_UNLESS_LOCALE(guard) \
    if (!(guard).Ok()) GTEST_SKIP() << (guard).Reason()

// A fresh folder removed with everything in it when the guard goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    CString WFile(const std::string& name) const { return CString(File(name)); }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    // Copies a file into the folder under its own name and answers the copy's
    // path: a test that opens a fixture exclusively opens its own copy, since the
    // tests run in parallel processes over the one source tree.
    std::string CopyIn(const std::string& source) const;

private:
    std::string m_path;
};

// How long a test waits for an event of another thread or process: generous for
// a loaded machine, and only ever spent when the event does not come.
constexpr std::chrono::milliseconds kEventDeadline{5000};

// Calls done() until it answers true or the deadline passes; answers its last
// answer. The caller fails with what it saw: running out of time is never a pass.
bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kEventDeadline);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::string TestDataPath(const std::string& name);

// Makes a FIFO at the path and runs fn, which must come back without a writer
// at the FIFO's other end. False when it blocked: the FIFO is then opened for
// writing, which lets fn finish, so the test fails instead of hanging.
bool ReturnsWithoutWriterOnFifo(const std::string& path, const std::function<void()>& fn);

}  // namespace testsupport
