#pragma once
// The off-screen double buffer of the system's own scroll views: drawn into
// during OnDraw and copied to the screen in one operation when it goes.

#include "platform/draw/DC.h"
#include "platform/ui/AfxWnd.h"

class CMemoryDC : public CDC {
public:
    // bitmapSlot is the view's own bitmap pointer, kept between paints and
    // deleted with the view; it is replaced when the client area outgrows it.
    CMemoryDC(CDC* target, CBitmap** bitmapSlot, COLORREF background, CWnd* view);
    ~CMemoryDC() override;
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    BOOL IsBuffered() const { return m_bMemDC ? TRUE : FALSE; }
    CRect GetPaintRect() const { return m_rect; }

private:
    CDC* m_pDC;
    CBitmap* m_pOldBitmap = nullptr;
    CBitmap* m_pOwnBitmap = nullptr;  // only without a slot
    CRect m_rect;
    BOOL m_bMemDC;
};
