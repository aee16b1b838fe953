/*
 * Puts process-wide state under a test's control and gives it back afterwards: message boxes, the
 * application object, the clock, the time zone and the numeric locale, with file and waiting
 * helpers beside them. The guards change the state in their constructor and restore the saved
 * value in their destructor, so nested guards of one kind must end in reverse order. The message
 * box recorder also turns boxes the test did not take into failures.
 */
#include "Support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale>
#include <future>
#include <sstream>
#include <thread>

#include "control/HalcyrinApp.h"
#include "platform/base/Settings.h"

namespace testsupport {

// ---- message boxes ----

MessageBoxRecorder::MessageBoxRecorder() {
    // Queued answers are used up first, in order: after Answer(6) and Answer(7), three boxes get
    // 6, 7 and then the default for the third box's style. The handler keeps a pointer to this
    // recorder, so the destructor must take it out.
    m_previous = SetMessageBoxHandler([this](const MessageBoxRequest& box) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_boxes.push_back(box);
        if (!m_answers.empty()) {
            const int answer = m_answers.front();
            m_answers.pop_front();
            return answer;
        }
        return DefaultMessageBoxAnswer(box.style);
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHandler(m_previous);
    std::lock_guard<std::mutex> lock(m_lock);
    for (const MessageBoxRequest& box : m_boxes)
        ADD_FAILURE() << "message box not taken by the test: \"" << box.caption.ToUtf8() << ": " << box.text.ToUtf8()
                      << "\" (style 0x" << std::hex << box.style << ")";
}

void MessageBoxRecorder::Answer(int id) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers.push_back(id);
}

std::vector<MessageBoxRequest> MessageBoxRecorder::Take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<MessageBoxRequest> out;
    // The swap empties the record, so the destructor reports just the boxes shown after the last
    // take.
    out.swap(m_boxes);
    return out;
}

MessageBoxRequest MessageBoxRecorder::TakeOne() {
    std::vector<MessageBoxRequest> boxes = Take();
    EXPECT_EQ(boxes.size(), 1u) << "expected exactly one message box";
    // The expectation above does not stop the test, and front() of an empty vector is undefined.
    // With two boxes the first is returned and both are gone from the record.
    if (boxes.empty()) return MessageBoxRequest{};
    return boxes.front();
}

size_t MessageBoxRecorder::Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_boxes.size();
}

std::vector<MessageBoxRequest> MessageBoxRecorder::Abandon() { return Take(); }

// ---- application object ----

void ResetApp() {
    // An override left by SetDpi would otherwise outlast its test.
    ClearSettingOverride(L"SCREEN_DPI");
    theApp.ResetState();
    // The active meta rules belong to a store that goes with the test.
    theApp.m_metaDataManager.Reset();
}

void AppFixture::SetUp() { ResetApp(); }
void AppFixture::TearDown() { ResetApp(); }

void AppFixture::SetClientId(int32_t id) { theApp.m_nClientId = id; }
void AppFixture::SetOptions(uint32_t options) { theApp.m_dwOptions = options; }
void AppFixture::SetUnitSystem(int32_t system) { theApp.m_nUnitSystem = system; }

void AppFixture::SetDpi(int32_t dpi) {
    SetSettingOverride(L"SCREEN_DPI", FormatString(L"%d", dpi));
    theApp.InitScreenMeasures();
}

// ---- clock ----

FixedClock::FixedClock(int64_t now) : m_now(std::make_shared<int64_t>(now)) {
    // The clock function shares the value rather than pointing at the guard, so Set and Advance
    // show through it: from 1000, Advance(60) makes it return 1060.
    std::shared_ptr<int64_t> value = m_now;
    m_previous = SetClock([value] { return *value; });
}

FixedClock::~FixedClock() { SetClock(m_previous); }
void FixedClock::Set(int64_t now) { *m_now = now; }
void FixedClock::Advance(int64_t seconds) { *m_now += seconds; }

// ---- time zone ----

TimeZoneGuard::TimeZoneGuard(const char* tz) {
    if (const char* old = std::getenv("TZ")) {
        // Kept apart from the text because an empty TZ and an unset one mean different zones.
        m_had = true;
        m_old = old;
    }
    setenv("TZ", tz, 1);
    tzset();
}

TimeZoneGuard::~TimeZoneGuard() {
    if (m_had)
        setenv("TZ", m_old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// ---- numeric locale ----

NumericLocaleGuard::NumericLocaleGuard(const char* name) {
    // The name is copied at once, since the next setlocale call may overwrite the returned string.
    if (const char* old = std::setlocale(LC_NUMERIC, nullptr)) m_old = old;
    if (std::setlocale(LC_NUMERIC, name) == nullptr) {
        m_reason = std::string("locale ") + name + " is not installed";
        return;
    }
    m_ok = true;
}

NumericLocaleGuard::~NumericLocaleGuard() {
    // A failed switch left the locale as it was, so there is nothing to restore.
    if (m_ok) std::setlocale(LC_NUMERIC, m_old.empty() ? "C" : m_old.c_str());
}

// ---- files ----

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "halcyrin-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code form reports a failed removal without throwing, which in a destructor would
    // end the process.
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const { WriteFileBytes(File(name), bytes); }
std::string TempDir::Read(const std::string& name) const { return ReadFileBytes(File(name)); }

std::string TempDir::CopyIn(const std::string& source) const {
    // Just the last part of the path is kept: /data/a.xml becomes a.xml in the folder, and a
    // second source of that name overwrites the first copy.
    const std::string copy = File(std::filesystem::path(source).filename().string());
    WriteFileBytes(copy, ReadFileBytes(source));
    return copy;
}

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (done()) return true;
        // One last check at the deadline, so a condition that came true during the final sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    // An empty file sets the fail bit of s, not an exception, and the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string TestDataPath(const std::string& name) { return std::string(HALCYRIN_TEST_DATA) + "/" + name; }

bool ReturnsWithoutWriterOnFifo(const std::string& path, const std::function<void()>& fn) {
    // mkfifo fails on a path that already exists, so each call needs a fresh one.
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path);
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread runner([&] {
        fn();
        done.set_value();
    });
    // A bound far above any open's time; reached only when the open waits for a writer.
    const bool returned = finished.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!returned) {
        // Opened and closed at once: the waiting open returns and reads the end.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        finished.wait();
    }
    // The thread uses fn and done by reference, so it must end before this function returns.
    runner.join();
    return returned;
}

}  // namespace testsupport
