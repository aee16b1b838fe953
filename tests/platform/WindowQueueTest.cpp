// Queues across threads, posts to dead windows, deferred deletion, timers on
// the virtual clock.

#include <atomic>
#include <latch>
#include <thread>

#include "WindowTestUtil.h"

namespace {

// Checks message delivery between threads, the lifetime of windows that are destroyed while
// messages or handlers are still under way, and timers. The test thread creates the windows and
// pumps their messages, while other threads only post or send to them. Handlers record what
// reaches them, and the tests compare that with what was sent. Windows that delete themselves keep
// their counts in static members, which can still be read once the object is gone and must be
// reset before each use.
class CCounter : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    // Indexed by the WPARAM of the post, so a sender must pass 0 to 3. It needs no lock, since the
    // handler runs on the pumping thread alone.
    std::vector<std::vector<uint32_t>> perThread = std::vector<std::vector<uint32_t>>(4);
    int total = 0;
    afx_msg LRESULT OnPosted(WPARAM thread, LPARAM seq) {
        perThread[thread].push_back(uint32_t(seq));
        ++total;
        return 0;
    }
};
BEGIN_MESSAGE_MAP(CCounter, CWnd)
    ON_MESSAGE(WM_APP + 20, OnPosted)
END_MESSAGE_MAP()

}  // namespace

using WindowQueueTest = WindowFixture;

TEST_F(WindowQueueTest, PostsFromFourThreadsAllArriveInEachThreadsOrder) {
    CCounter w;
    ASSERT_TRUE(w.CreateEx(0, AFX_WND_CLASS, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    const HWND target = w.m_hWnd;
    constexpr int kEach = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([target, t] {
            for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(target, WM_APP + 20, WPARAM(t), LPARAM(i)));
        });
    // Joining before pumping leaves all 4 * 10000 = 40000 messages queued at once, so the queue
    // must hold that many without refusing a post.
    for (auto& th : threads) th.join();
    PumpMessages();
    EXPECT_EQ(w.total, 4 * kEach);
    // Order is checked within each sender only; how the four streams interleave is up to the
    // scheduler.
    for (const auto& seq : w.perThread) {
        ASSERT_EQ(seq.size(), size_t(kEach));
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seq[size_t(i)], uint32_t(i));
    }
}

namespace {
// Heap window that counts its handler runs; deleted with its window.
class CSelfDeleting : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    static std::atomic<int> handled;
    static std::atomic<int> deleted;
    ~CSelfDeleting() override { ++deleted; }
    afx_msg LRESULT OnPosted(WPARAM, LPARAM) {
        ++handled;
        return 0;
    }
    // The last call the window makes on its object, so the object must come from new and nothing
    // may touch it afterwards.
    void PostNcDestroy() override { delete this; }
};
std::atomic<int> CSelfDeleting::handled{0};
std::atomic<int> CSelfDeleting::deleted{0};
BEGIN_MESSAGE_MAP(CSelfDeleting, CWnd)
    ON_MESSAGE(WM_APP + 21, OnPosted)
END_MESSAGE_MAP()
}  // namespace

TEST_F(WindowQueueTest, PostsToAWindowDestroyedMeanwhileAreDropped) {
    CSelfDeleting::handled = 0;
    CSelfDeleting::deleted = 0;
    auto* w = new CSelfDeleting();
    ASSERT_TRUE(w->CreateEx(0, AFX_WND_CLASS, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    const HWND target = w->m_hWnd;
    // In a fixed order: posts while the window lives, posts racing its
    // destruction, posts after it.
    constexpr int kBefore = 100, kRacing = 20000, kAfter = 100;
    // The first latch holds back the destruction until the early posts are queued; the second
    // holds back the late posts until the window is gone.
    std::latch queued(1), destroyed(1);
    std::atomic<bool> gone{false};
    std::atomic<int> accepted{0}, refused{0}, refusedAfter{0};
    // A plain int is enough: it is written before the count down of queued and read after the wait
    // on it, which orders the two.
    int acceptedBefore = 0;
    std::thread poster([&] {
        for (int i = 0; i < kBefore; ++i) (PostMessage(target, WM_APP + 21, 0, 0) ? accepted : refused)++;
        acceptedBefore = accepted;
        queued.count_down();
        // Stops early once the window is gone, so the number of racing posts differs from run to
        // run and no check relies on it.
        for (int i = 0; i < kRacing && !gone; ++i) (PostMessage(target, WM_APP + 21, 0, 0) ? accepted : refused)++;
        destroyed.wait();
        for (int i = 0; i < kAfter; ++i) {
            const bool ok = PostMessage(target, WM_APP + 21, 0, 0);
            (ok ? accepted : refused)++;
            refusedAfter += !ok;
        }
    });
    queued.wait();
    EXPECT_EQ(acceptedBefore, kBefore);
    // Handles at most one message, hence the limit of 1 on handled below. The posts still queued
    // must vanish with the window.
    PumpOneMessage();
    DestroyWindow(target);
    gone = true;
    destroyed.count_down();
    // Checked before the join and without a pump: the object has to be deleted inside
    // DestroyWindow on this thread.
    EXPECT_EQ(CSelfDeleting::deleted, 1);
    poster.join();
    PumpMessages();
    EXPECT_LE(CSelfDeleting::handled, 1);
    EXPECT_GT(refused, 0);
    // Counted apart from refused, which may also include racing posts: after destruction not one
    // of the 100 may be accepted.
    EXPECT_EQ(refusedAfter, kAfter);
    EXPECT_EQ(QueuedMessageCount(), 0u);
}

TEST_F(WindowQueueTest, SendToAnotherThreadsWindowIsRefused) {
    CLogWnd w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 10, 10), WS_POPUP));
    // Starts at -1 so that the 0 expected below proves the call returned a result.
    LRESULT r = -1;
    std::thread([&] { r = SendMessage(w.m_hWnd, WM_GETTEXTLENGTH); }).join();
    EXPECT_EQ(r, 0);
    EXPECT_EQ(w.Count(WM_GETTEXTLENGTH), 0u);
}

TEST_F(WindowQueueTest, PumpUntilWaitsForARealWorker) {
    CLogWnd w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 10, 10), WS_POPUP));
    const HWND target = w.m_hWnd;
    std::thread worker([target] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        PostMessage(target, WM_APP + 30, 1, 2);
    });
    // The count cannot change until the worker posts after its sleep, so this has to keep waiting
    // on an empty queue rather than return when nothing is there.
    EXPECT_TRUE(PumpUntil([&] { return w.Count(WM_APP + 30) == 1; }, 10000));
    worker.join();
    // No second post is coming, so the wait must give up at its limit and return false.
    EXPECT_FALSE(PumpUntil([&] { return w.Count(WM_APP + 30) == 2; }, 30));
}

namespace {

class CClickDestroys : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    static int deleted;
    int destroyed = 0;
    afx_msg void OnLButtonUp(UINT, CPoint) {
        // Runs OnDestroy and clears m_hWnd before returning, but the delete in PostNcDestroy has
        // to be held back: the next lines still write to this object.
        DestroyWindow();
        // The object lives on until this handler returns.
        afterDestroy = m_hWnd == nullptr && destroyed == 1;
        // The window is already gone here, and the test expects an empty queue afterwards, so this
        // must leave no message behind.
        PostMessage(WM_APP + 1);
    }
    afx_msg void OnDestroy() { ++destroyed; }
    void PostNcDestroy() override {
        ++deleted;
        delete this;
    }
    bool afterDestroy = false;
    static bool lastAfterDestroy;
    // Copies the result to a static, because the member disappears with the object before the test
    // can look.
    ~CClickDestroys() override { lastAfterDestroy = afterDestroy; }
};
int CClickDestroys::deleted = 0;
bool CClickDestroys::lastAfterDestroy = false;
BEGIN_MESSAGE_MAP(CClickDestroys, CLogWnd)
    ON_WM_LBUTTONUP()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

class CFocusChild;
class CDeletingParent : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    CWnd* child = nullptr;
    // Arrives by SendMessage from the child's own OnKillFocus, so that handler is still on the
    // stack here. The child's window can go at once, but its object must last until the handler
    // returns.
    afx_msg LRESULT OnChildLost(WPARAM, LPARAM) {
        DeferredDelete(child);
        child = nullptr;
        return 0;
    }
};
BEGIN_MESSAGE_MAP(CDeletingParent, CLogWnd)
    ON_MESSAGE(WM_APP + 2, OnChildLost)
END_MESSAGE_MAP()

class CFocusChild : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    static int destroys;
    static int deletes;
    // 0 means the handler never finished, 1 that the window was gone after the parent's call, 2
    // that it was still there.
    static int afterKill;
    ~CFocusChild() override { ++deletes; }
    afx_msg void OnKillFocus(CWnd*) {
        GetParent()->SendMessage(WM_APP + 2);
        // Still alive here; its window is gone.
        afterKill = m_hWnd == nullptr ? 1 : 2;
    }
    afx_msg void OnDestroy() { ++destroys; }
};
int CFocusChild::destroys = 0;
int CFocusChild::deletes = 0;
int CFocusChild::afterKill = 0;
BEGIN_MESSAGE_MAP(CFocusChild, CLogWnd)
    ON_WM_KILLFOCUS()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

}  // namespace

TEST_F(WindowQueueTest, AWindowDestroyingItselfInItsHandlerIsDeletedAfterIt) {
    CLogWnd top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    CClickDestroys::deleted = 0;
    auto* w = new CClickDestroys();
    ASSERT_TRUE(w->MakeChild(&top, CRect(0, 0, 50, 50), 1));
    const HWND h = w->m_hWnd;
    // When this returns the button handler has finished, so the delayed delete must have happened
    // without a further pump.
    Click(h, CPoint(5, 5));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(CClickDestroys::deleted, 1);
    EXPECT_TRUE(CClickDestroys::lastAfterDestroy);
    EXPECT_EQ(QueuedMessageCount(), 0u);
}

TEST_F(WindowQueueTest, DeferredDeleteFromInsideTheChildsKillFocus) {
    CDeletingParent top;
    ASSERT_TRUE(top.MakeTop(CRect(0, 0, 200, 200), WS_POPUP | WS_VISIBLE));
    CLogWnd other;
    ASSERT_TRUE(other.MakeChild(&top, CRect(100, 0, 150, 50), 2));
    CFocusChild::destroys = CFocusChild::deletes = CFocusChild::afterKill = 0;
    auto* child = new CFocusChild();
    ASSERT_TRUE(child->MakeChild(&top, CRect(0, 0, 50, 50), 1));
    top.child = child;
    const HWND h = child->m_hWnd;
    child->SetFocus();
    // Taking the focus away starts the chain: the child's OnKillFocus, the message to the parent,
    // then DeferredDelete. The focus must still arrive at other although the window losing it is
    // destroyed on the way.
    other.SetFocus();
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(CFocusChild::destroys, 1);
    EXPECT_EQ(CFocusChild::deletes, 1);
    EXPECT_EQ(CFocusChild::afterKill, 1);
    EXPECT_EQ(GetFocus(), other.m_hWnd);
    // Outside any handler, the window goes through its class's handlers and the object at once.
    auto* idle = new CFocusChild();
    ASSERT_TRUE(idle->MakeChild(&top, CRect(0, 0, 50, 50), 3));
    DeferredDelete(idle);
    EXPECT_EQ(CFocusChild::deletes, 2);
    EXPECT_EQ(CFocusChild::destroys, 2);
}

namespace {
class CTicker : public CLogWnd {
    DECLARE_MESSAGE_MAP()
public:
    std::vector<UINT_PTR> ticks;
    afx_msg void OnTimer(UINT_PTR id) { ticks.push_back(id); }
};
BEGIN_MESSAGE_MAP(CTicker, CLogWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()
}  // namespace

TEST_F(WindowQueueTest, TimersFireOnTheVirtualClock) {
    CTicker w;
    ASSERT_TRUE(w.MakeTop(CRect(0, 0, 10, 10), WS_POPUP));
    EXPECT_EQ(w.SetTimer(5, 20), 5u);
    // One short of the interval of 20, so nothing may fire; the next step of 1 completes it.
    AdvanceClock(19);
    PumpMessages();
    EXPECT_TRUE(w.ticks.empty());
    AdvanceClock(1);
    PumpMessages();
    EXPECT_EQ(w.ticks, (std::vector<UINT_PTR>{5}));
    // A late loop gets one message, however many intervals passed.
    AdvanceClock(100);
    PumpMessages();
    EXPECT_EQ(w.ticks.size(), 2u);
    // The 100 just passed held five intervals but gave one tick. A second pump shows that the
    // other four are not delivered late.
    PumpMessages();
    EXPECT_EQ(w.ticks.size(), 2u);
    EXPECT_TRUE(w.KillTimer(5));
    AdvanceClock(100);
    PumpMessages();
    EXPECT_EQ(w.ticks.size(), 2u);
    // The timer was already removed, so a second removal must report failure.
    EXPECT_FALSE(w.KillTimer(5));
    // A destroyed window's timers go with it.
    w.SetTimer(6, 10);
    w.DestroyWindow();
    AdvanceClock(50);
    EXPECT_EQ(PumpMessages(), 0);
}
