#pragma once
// The framework's feature-pack report list and header: a header that draws
// each item through a virtual and shows sort marks, and a list that sorts by
// a virtual comparison of two rows' data, sorts on header clicks and asks
// virtuals for each cell's colours and font.

#include <map>

#include "platform/ui/CtrlList.h"

class CMFCHeaderCtrl : public CHeaderCtrl {
    DECLARE_DYNAMIC(CMFCHeaderCtrl)
    DECLARE_MESSAGE_MAP()
public:
    CMFCHeaderCtrl() = default;

    // One sort column unless add; the mark shows the direction.
    void SetSortColumn(int column, BOOL ascending = TRUE, BOOL add = FALSE);
    void RemoveSortColumn(int column);
    void RemoveAllSortColumns();
    // The first sort column, or -1.
    int GetSortColumn() const;
    BOOL IsAscending() const;
    // 1 ascending, -1 descending, 0 not sorted.
    int GetColumnState(int column) const;

    // The item under the pointer and the item held down (-1 for none).
    int GetHighlightedItem() const { return m_nHighlightedItem; }
    int GetPressedItem() const { return m_nPressedItem; }

protected:
    // Draws one item; the part right of the last item comes as item -1.
    virtual void OnDrawItem(CDC* dc, int item, CRect rect, BOOL pressed, BOOL highlighted);

    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnMouseLeave();
    afx_msg void OnCaptureChanged(CWnd* wnd);

    std::map<int, bool> m_sortColumns;  // column -> ascending
    int m_nFirstSortColumn = -1;
    int m_nHighlightedItem = -1;
    int m_nPressedItem = -1;
    bool m_bTracking = false;
};

class CMFCListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CMFCListCtrl)
    DECLARE_MESSAGE_MAP()
public:
    CMFCListCtrl() = default;

    virtual CMFCHeaderCtrl& GetHeaderCtrl() { return m_wndHeader; }
    // Sorts the rows by OnCompareItems on the column and marks it in the header.
    virtual void Sort(int column, BOOL ascending = TRUE, BOOL add = FALSE);
    int GetSortColumn() const { return m_iSortedColumn; }
    BOOL IsAscending() const { return m_bAscending; }

    // Negative when the row with param1 goes first.
    virtual int OnCompareItems(LPARAM param1, LPARAM param2, int column);
    // The colours and font of a cell; the base answers the list's colours and no font.
    virtual COLORREF OnGetCellTextColor(int row, int column);
    virtual COLORREF OnGetCellBkColor(int row, int column);
    virtual HFONT OnGetCellFont(int row, int column, DWORD data = 0);

protected:
    // Subclasses the header (child id 0) as GetHeaderCtrl(); runs when the list
    // is created or subclassed, before its owner sets any style.
    virtual void InitHeader();
    void PreSubclassWindow() override;

    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnColumnClick(NMHDR* hdr, LRESULT* result);
    afx_msg void OnCustomDraw(NMHDR* hdr, LRESULT* result);

    int m_iSortedColumn = -1;
    BOOL m_bAscending = TRUE;
    CMFCHeaderCtrl m_wndHeader;

private:
    static int CompareProc(LPARAM param1, LPARAM param2, LPARAM sortData);
};
