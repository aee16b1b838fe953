/*
 * Window tests build on a fixture that resets the process-wide window state around each test, and
 * on a window class that records messages before passing them to CWnd. Tests create such windows
 * with MakeTop and MakeChild, send messages, then ask Count or Only what arrived. Windows are
 * destroyed both before and after a test, so leftovers from one cannot reach the next.
 */
#pragma once
// Shared pieces of the window tests: a fixture that starts each test with no
// windows and a virtual clock, and a window class that logs what it receives.

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/AfxDialog.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/UiTest.h"

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UseVirtualClock(true);
        DestroyAllWindows();
        ClearDialogDrivers();
        ClearModalDialogLog();
        ResetMessageBeepCount();
    }
    void TearDown() override {
        DestroyAllWindows();
        ClearDialogDrivers();
        UseVirtualClock(false);
    }
};

// A window that records every message it receives, by number.
class CLogWnd : public CWnd {
public:
    std::vector<UINT> log;
    std::vector<MSG> full;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recording comes before the dispatch, so a message sent from within a handler is logged
        // after the one that caused it.
        log.push_back(message);
        MSG m;
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        full.push_back(m);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    size_t Count(UINT message) const {
        size_t n = 0;
        for (UINT m : log) n += m == message;
        return n;
    }
    // Keeps the order of arrival, not the order of the wanted list, so tests can compare
    // sequences.
    std::vector<UINT> Only(std::initializer_list<UINT> wanted) const {
        std::vector<UINT> out;
        for (UINT m : log)
            for (UINT w : wanted)
                if (m == w) out.push_back(m);
        return out;
    }
    BOOL MakeTop(const CRect& r, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD exStyle = 0) {
        return CreateEx(exStyle, AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_WINDOW)),
                        L"Top", style, r.left, r.top, r.Width(), r.Height(), nullptr, nullptr);
    }
    BOOL MakeChild(CWnd* parent, const CRect& r, UINT id, DWORD style = WS_CHILD | WS_VISIBLE, UINT classStyle = CS_DBLCLKS) {
        return CreateEx(0, AfxRegisterWndClass(classStyle, LoadCursor(nullptr, IDC_ARROW), GetSysColorBrush(COLOR_WINDOW)),
                        L"Child", style, r, parent, id);
    }
};
