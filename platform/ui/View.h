#pragma once
// Views: CView paints through OnPrepareDC and OnDraw and deletes itself when
// its window goes; CScrollView scrolls a content of a set size (MM_TEXT) with
// the window's own scroll bars, shown only while the content exceeds the client.

#include "platform/draw/DC.h"
#include "platform/ui/AfxWnd.h"

class CPrintInfo;

// Sent by a creator to a new view (and its descendants) once it is in place.
constexpr UINT WM_INITIALUPDATE = 0x0364;

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
    DECLARE_MESSAGE_MAP()
public:
    CView() = default;
    ~CView() override = default;

    virtual void OnDraw(CDC* dc) = 0;
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);
    // Runs once the view is created, before its first paint is asked for; the default repaints.
    virtual void OnInitialUpdate();
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // Views are made with new and go with their window.
    void PostNcDestroy() override;

protected:
    afx_msg void OnPaint();
    afx_msg LRESULT OnInitialUpdateMessage(WPARAM, LPARAM);
    afx_msg int OnMouseActivate(CWnd* desktop, UINT hitTest, UINT message);
};

class CScrollView : public CView {
    DECLARE_DYNAMIC(CScrollView)
    DECLARE_MESSAGE_MAP()
public:
    // The default page and line: a tenth of the total and a tenth of the page.
    static const SIZE sizeDefault;

    CScrollView() = default;
    ~CScrollView() override = default;

    void SetScrollSizes(int mapMode, SIZE total, const SIZE& page = sizeDefault, const SIZE& line = sizeDefault);
    CPoint GetScrollPosition() const;
    CPoint GetDeviceScrollPosition() const;
    CSize GetTotalSize() const { return m_totalLog; }
    void GetDeviceScrollSizes(int& mapMode, SIZE& total, SIZE& page, SIZE& line) const;
    void ScrollToPosition(POINT point);

    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    // A scroll-bar action: code in the low byte for horizontal, high byte for vertical (0xFF: none).
    virtual BOOL OnScroll(UINT scrollCode, UINT pos, BOOL doScroll = TRUE);
    // Moves the content by the size (clamped to the range); false when nothing moved.
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL doScroll = TRUE);

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);

    void UpdateBars();
    void ScrollToDevicePosition(POINT point);

    int m_nMapMode = 0;
    CSize m_totalLog;
    CSize m_totalDev;
    CSize m_pageDev;
    CSize m_lineDev;
    bool m_bInsideUpdate = false;
};
