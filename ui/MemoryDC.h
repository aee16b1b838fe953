#pragma once
// The off-screen double buffer of the system's own scroll views: drawn into
// during OnDraw and copied to the screen in one operation when it goes.

#include "platform/base/Owned.h"
#include "platform/draw/DC.h"
#include "platform/ui/AfxWnd.h"

class CMemoryDC : public CDC {
public:
    // bitmapSlot is the view's own bitmap, kept between paints and freed with
    // the view; it is replaced when the client area outgrows it.
    CMemoryDC(CDC* target, COwnedPtr<CBitmap>* bitmapSlot, COLORREF background, CWnd* view);
    ~CMemoryDC() override;
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    BOOL IsBuffered() const { return m_bMemDC ? TRUE : FALSE; }

private:
    CDC* m_pDC;
    CBitmap* m_pOldBitmap = nullptr;
    COwnedPtr<CBitmap> m_pOwnBitmap;  // only without a slot
    CRect m_rect;
    BOOL m_bMemDC;
};
