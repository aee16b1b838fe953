/*
 * Checks what AfxMessageBox shows and answers, with and without a handler. Without one, the text
 * goes to standard error and the answer follows from the style alone; with one, the handler gets a
 * MessageBoxRequest and its return value is the answer. Handler and title are shared by the whole
 * process, so the fixture saves them, starts each test with no handler and puts both back. The
 * last tests cover calls from many threads and calls made from inside a handler.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/MessageBox.h"

namespace {

// Restores whatever handler and title were there before the test.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Setting a handler returns the one before it, so this one call both saves the old handler
        // and removes it.
        m_previous = SetMessageBoxHandler({});
        m_title = GetMessageBoxTitle();
    }
    void TearDown() override {
        // Handlers in these tests capture local variables by reference, so they must not stay
        // installed once the test has returned.
        SetMessageBoxHandler(m_previous);
        SetMessageBoxTitle(m_title);
    }
    MessageBoxHandler m_previous;
    CString m_title;
};

TEST_F(MessageBoxTest, DefaultAnswerIsTheDefaultButtonButNeverARetry) {
    // A default button the box does not have falls back to the first, so MB_DEFBUTTON3 on
    // OK/Cancel gives IDOK. Boxes with a retry button answer cancel or abort whatever the default,
    // as a caller that tries again on IDRETRY might otherwise loop without end.
    const std::pair<uint32_t, int> cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_DEFBUTTON2, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL, IDYES},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_TASKMODAL, IDCANCEL},
        {MB_RETRYCANCEL, IDCANCEL},
        {MB_RETRYCANCEL | MB_DEFBUTTON1, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDABORT},
    };
    for (const auto& [style, answer] : cases) EXPECT_EQ(DefaultMessageBoxAnswer(style), answer) << std::hex << style;
}

TEST_F(MessageBoxTest, HeadlessBoxGoesToStandardErrorWithTheTitleForAnEmptyCaption) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(AfxMessageBox(L"Disk full", MB_OKCANCEL | MB_DEFBUTTON2, L"Saving"), IDCANCEL);
    EXPECT_EQ(AfxMessageBox(L"Gr\u00fc\u00dfe"), IDOK);
    SetMessageBoxTitle(L"Other");
    EXPECT_EQ(AfxMessageBox(L"x", MB_RETRYCANCEL), IDCANCEL);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Saving: Disk full\nHalcyrin: Gr\xc3\xbc\xc3\x9f" "e\nOther: x\n");
}

TEST_F(MessageBoxTest, TheHandlerSeesTheBoxAndAnswersIt) {
    std::vector<MessageBoxRequest> boxes;
    SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        boxes.push_back(box);
        return IDRETRY;
    });
    // The made-up address is only compared and never dereferenced.
    const CWnd* owner = reinterpret_cast<const CWnd*>(0x10);
    EXPECT_EQ(AfxMessageBox(L"text", MB_RETRYCANCEL | MB_ICONSTOP, L"", owner), IDRETRY);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, L"text");
    EXPECT_EQ(boxes[0].caption, L"Halcyrin");
    EXPECT_EQ(boxes[0].style, MB_RETRYCANCEL | MB_ICONSTOP);
    EXPECT_EQ(boxes[0].owner, owner);
}

TEST_F(MessageBoxTest, BoxesFromManyThreadsAreShownOneAtATime) {
    std::atomic<int> inside{0}, most{0}, total{0};
    SetMessageBoxHandler([&](const MessageBoxRequest&) {
        const int now = ++inside;
        int seen = most.load();
        // Raises most to now unless it is already as high. A failed exchange loads the current
        // value into seen, so the loop ends once another thread has stored an equal or higher one.
        while (now > seen && !most.compare_exchange_weak(seen, now)) {}
        // Gives other threads a chance to enter while this one is still counted as inside, so an
        // overlap is more likely to show.
        std::this_thread::yield();
        --inside;
        ++total;
        return IDOK;
    });
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] {
            for (int j = 0; j < 50; ++j) AfxMessageBox(L"x");
        });
    for (auto& t : threads) t.join();
    // 8 threads with 50 boxes each: none may be lost, and no two may overlap.
    EXPECT_EQ(total, 400);
    EXPECT_EQ(most, 1);
}

TEST_F(MessageBoxTest, AHandlerMayRaiseABoxAndReplaceItself) {
    std::vector<CString> seen;
    SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        seen.push_back(box.text);
        if (box.text == L"outer") {
            // This call comes from the thread that is already showing a box, so the rule of one
            // box at a time must not make a thread wait for itself.
            EXPECT_EQ(AfxMessageBox(L"inner"), IDNO);
            SetMessageBoxHandler([](const MessageBoxRequest&) { return IDIGNORE; });
            // Uses a captured reference after the handler was replaced. The running handler must
            // therefore be kept alive until it returns, even though a new one is already
            // installed.
            seen.push_back(L"still here");
        }
        return IDNO;
    });
    EXPECT_EQ(AfxMessageBox(L"outer"), IDNO);
    EXPECT_EQ(seen, (std::vector<CString>{L"outer", L"inner", L"still here"}));
    EXPECT_EQ(AfxMessageBox(L"after"), IDIGNORE);
}

}  // namespace
