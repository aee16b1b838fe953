// CGdiObject, its kinds and CDC over the handle functions.

#include <mutex>
#include <unordered_map>

#include "platform/draw/DC.h"
#include "platform/draw/GdiInternal.h"

namespace {

// Wrappers of handles: the objects attached to them, and temporary ones made
// by FromHandle for the others. Temporary wrappers of handles that have gone
// are dropped as the map grows.
struct Wrappers {
    // Guards all four maps. It is not recursive, so code that reaches Attach or Detach must not
    // run while it is held.
    std::mutex lock;
    // Borrowed pointers: an entry names the wrapper that attached the handle last, and that
    // wrapper's Detach takes it out again.
    std::unordered_map<const void*, CGdiObject*> permanent;
    // Owned by the map. A pointer handed out from here lasts only until a Sweep finds its handle
    // gone, so it is for immediate use and not for keeping.
    std::unordered_map<const void*, std::unique_ptr<CGdiObject>> temporary;
    std::unordered_map<const void*, CDC*> dcs;
    std::unordered_map<const void*, std::unique_ptr<CDC>> tempDcs;
};

Wrappers& TheWrappers() {
    // Allocated once and not destroyed, so wrappers with static lifetime can still lock and search
    // the maps from their destructors at exit.
    static Wrappers* w = new Wrappers;
    return *w;
}

template <class M>
void Sweep(M& map) {
    // Small maps are left alone, which spares a walk over the entries for each new handle. The
    // caller already holds the lock.
    if (map.size() < 512) return;
    for (auto it = map.begin(); it != map.end();) {
        // Erasing destroys the wrapper under the lock. That works because a temporary wrapper's
        // destructor returns without calling Detach, which would lock again.
        if (!gdi::Lookup(it->first)) it = map.erase(it);
        else ++it;
    }
}

}  // namespace

CGdiObject::~CGdiObject() {
    // A temporary wrapper borrows its handle, so only an attached one deletes the object when it
    // goes.
    if (!m_bTemporary) DeleteObject();
}

BOOL CGdiObject::Attach(HGDIOBJ object) {
    if (!object) return FALSE;
    // Releases the object held so far. This has to happen before the lock is taken, because
    // DeleteObject goes through Detach, which takes the same lock.
    if (m_hObject) DeleteObject();
    m_hObject = object;
    Wrappers& w = TheWrappers();
    std::lock_guard<std::mutex> g(w.lock);
    // Replaces any entry another wrapper made for this handle; FromHandle then finds the newest
    // one.
    w.permanent[object] = this;
    return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
    HGDIOBJ h = m_hObject;
    if (h) {
        Wrappers& w = TheWrappers();
        std::lock_guard<std::mutex> g(w.lock);
        auto it = w.permanent.find(h);
        // Another wrapper may have attached the same handle since; its entry must survive, hence
        // the comparison with this.
        if (it != w.permanent.end() && it->second == this) w.permanent.erase(it);
    }
    m_hObject = nullptr;
    return h;
}

BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    // Detach runs first, so FromHandle can no longer find this wrapper when the handle is
    // destroyed, and the member is null whatever the deletion returns.
    HGDIOBJ h = Detach();
    return ::DeleteObject(h);
}

BOOL CGdiObject::CreateStockObject(int index) {
    HGDIOBJ h = ::GetStockObject(index);
    return h ? Attach(h) : FALSE;
}

template <class T>
T* CGdiObject::TempFromHandle(HGDIOBJ object) {
    if (!object) return nullptr;
    Wrappers& w = TheWrappers();
    std::lock_guard<std::mutex> g(w.lock);
    // Attached wrappers win over temporary ones, so a caller gets back its own object where there
    // is one, even if a temporary was made earlier.
    auto p = w.permanent.find(object);
    if (p != w.permanent.end()) return static_cast<T*>(p->second);
    auto t = w.temporary.find(object);
    if (t != w.temporary.end()) return static_cast<T*>(t->second.get());
    Sweep(w.temporary);
    auto obj = std::make_unique<T>();
    obj->m_hObject = object;
    // Must be set before the wrapper can be destroyed, or its destructor would delete an object it
    // does not own.
    obj->m_bTemporary = true;
    T* raw = obj.get();
    w.temporary.emplace(object, std::move(obj));
    return raw;
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
    // The handle's real kind picks the wrapper class. Handles of other kinds, a DC for instance,
    // give a null pointer.
    switch (::GetObjectType(object)) {
    case OBJ_PEN: case OBJ_EXTPEN: return TempFromHandle<CPen>(object);
    case OBJ_BRUSH: return TempFromHandle<CBrush>(object);
    case OBJ_FONT: return TempFromHandle<CFont>(object);
    case OBJ_BITMAP: return TempFromHandle<CBitmap>(object);
    case OBJ_REGION: return TempFromHandle<CRgn>(object);
    default: return nullptr;
    }
}

// The base lookup decides the class and the cast checks it: a brush handle passed here yields a
// CBrush, so the result is null and not a wrongly typed pointer. The four functions below work the
// same way.
CPen* CPen::FromHandle(HPEN h) { return dynamic_cast<CPen*>(CGdiObject::FromHandle(h)); }
CBrush* CBrush::FromHandle(HBRUSH h) { return dynamic_cast<CBrush*>(CGdiObject::FromHandle(h)); }
CFont* CFont::FromHandle(HFONT h) { return dynamic_cast<CFont*>(CGdiObject::FromHandle(h)); }
CBitmap* CBitmap::FromHandle(HBITMAP h) { return dynamic_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
CRgn* CRgn::FromHandle(HRGN h) { return dynamic_cast<CRgn*>(CGdiObject::FromHandle(h)); }

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                       BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
                       const wchar_t* face) {
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (face) wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&lf);
}

BOOL CFont::CreatePointFont(int pointSize, const wchar_t* face, CDC* dc) {
    LOGFONT lf;
    lf.lfHeight = pointSize;
    lf.lfCharSet = DEFAULT_CHARSET;
    if (face) wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreatePointFontIndirect(&lf, dc);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* font, CDC* dc) {
    if (!font) return FALSE;
    LOGFONT lf = *font;
    // Worked example: lfHeight 120 is 12 points, and at 96 dpi the height becomes -(120 * 96 /
    // 720) = -16. The sign of the input does not matter, and a negative result asks for character
    // height, not cell height.
    const int dpi = dc && dc->m_hDC ? dc->GetDeviceCaps(LOGPIXELSY) : GetScreenDpi();
    // Tenths of a point to a character height in pixels.
    lf.lfHeight = -MulDiv(std::abs(font->lfHeight), dpi, 720);
    return CreateFontIndirect(&lf);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
    // If the creation fails, Attach refuses the null handle before it releases anything, so the
    // bitmap held so far stays.
    return Attach(::CreateCompatibleBitmap(dc ? dc->m_hDC : nullptr, width, height));
}

// ---- CDC ----

CDC::~CDC() {
    // Three cases: a temporary wrapper leaves the DC alone, an owning one deletes it, and one that
    // was merely attached only takes itself out of the map.
    if (m_bTemporary) return;
    if (m_bOwned) DeleteDC();
    else Detach();
}

CDC* CDC::FromHandle(HDC dc) {
    // Checked before the maps are searched, so a wrapper left over from a deleted DC is not
    // returned for a dead handle.
    if (!gdi::GetDC(dc)) return nullptr;
    Wrappers& w = TheWrappers();
    std::lock_guard<std::mutex> g(w.lock);
    auto p = w.dcs.find(dc);
    if (p != w.dcs.end()) return p->second;
    auto t = w.tempDcs.find(dc);
    if (t != w.tempDcs.end()) return t->second.get();
    Sweep(w.tempDcs);
    auto obj = std::make_unique<CDC>();
    obj->m_hDC = obj->m_hAttribDC = dc;
    obj->m_bTemporary = true;
    CDC* raw = obj.get();
    w.tempDcs.emplace(dc, std::move(obj));
    return raw;
}

BOOL CDC::Attach(HDC dc) {
    if (!dc) return FALSE;
    m_hDC = m_hAttribDC = dc;
    Wrappers& w = TheWrappers();
    std::lock_guard<std::mutex> g(w.lock);
    w.dcs[dc] = this;
    return TRUE;
}

HDC CDC::Detach() {
    HDC h = m_hDC;
    if (h) {
        Wrappers& w = TheWrappers();
        std::lock_guard<std::mutex> g(w.lock);
        auto it = w.dcs.find(h);
        if (it != w.dcs.end() && it->second == this) w.dcs.erase(it);
    }
    m_hDC = m_hAttribDC = nullptr;
    // Ownership leaves with the handle: after this the caller has to delete the DC.
    m_bOwned = false;
    return h;
}

BOOL CDC::DeleteDC() {
    if (!m_hDC) return FALSE;
    HDC h = Detach();
    return ::DeleteDC(h);
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
    HDC h = ::CreateCompatibleDC(dc ? dc->m_hDC : nullptr);
    if (!h) return FALSE;
    Attach(h);
    // Attach does not set this. Without it the destructor would only detach and the new DC would
    // never be deleted.
    m_bOwned = true;
    return TRUE;
}

BOOL CDC::IsPrinting() const {
    auto dc = gdi::GetDC(m_hDC);
    return dc && dc->type == gdi::DCType::Printing ? TRUE : FALSE;
}

// Returns the wrapper of the pen that was selected before, so the caller can select it again
// later. If that pen has no attached wrapper, a temporary one stands in. The overloads for other
// kinds follow the same pattern.
CPen* CDC::SelectObject(CPen* pen) { return CPen::FromHandle(static_cast<HPEN>(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr))); }
CBrush* CDC::SelectObject(CBrush* brush) {
    return CBrush::FromHandle(static_cast<HBRUSH>(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr)));
}
CFont* CDC::SelectObject(CFont* font) { return CFont::FromHandle(static_cast<HFONT>(::SelectObject(m_hDC, font ? font->m_hObject : nullptr))); }
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return CBitmap::FromHandle(static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr)));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) { return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr)); }
CGdiObject* CDC::SelectStockObject(int index) { return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index))); }
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(static_cast<HPEN>(::GetCurrentObject(m_hDC, OBJ_PEN))); }
CBrush* CDC::GetCurrentBrush() const { return CBrush::FromHandle(static_cast<HBRUSH>(::GetCurrentObject(m_hDC, OBJ_BRUSH))); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(static_cast<HFONT>(::GetCurrentObject(m_hDC, OBJ_FONT))); }
CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(static_cast<HBITMAP>(::GetCurrentObject(m_hDC, OBJ_BITMAP))); }

CPoint CDC::SetWindowOrg(int x, int y) {
    // Receives the previous origin. For an unknown DC the call writes nothing and the result stays
    // (0, 0); the other origin and extent methods rely on the same default.
    POINT p{0, 0};
    ::SetWindowOrgEx(m_hDC, x, y, &p);
    return p;
}
CPoint CDC::GetWindowOrg() const {
    POINT p{0, 0};
    ::GetWindowOrgEx(m_hDC, &p);
    return p;
}
CPoint CDC::SetViewportOrg(int x, int y) {
    POINT p{0, 0};
    ::SetViewportOrgEx(m_hDC, x, y, &p);
    return p;
}
CPoint CDC::GetViewportOrg() const {
    POINT p{0, 0};
    ::GetViewportOrgEx(m_hDC, &p);
    return p;
}
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
    POINT p{0, 0};
    ::OffsetViewportOrgEx(m_hDC, dx, dy, &p);
    return p;
}
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
    POINT p{0, 0};
    ::OffsetWindowOrgEx(m_hDC, dx, dy, &p);
    return p;
}
CSize CDC::SetWindowExt(int cx, int cy) {
    SIZE s{0, 0};
    ::SetWindowExtEx(m_hDC, cx, cy, &s);
    return s;
}
CSize CDC::SetViewportExt(int cx, int cy) {
    SIZE s{0, 0};
    ::SetViewportExtEx(m_hDC, cx, cy, &s);
    return s;
}
CSize CDC::GetWindowExt() const {
    SIZE s{0, 0};
    ::GetWindowExtEx(m_hDC, &s);
    return s;
}
CSize CDC::GetViewportExt() const {
    SIZE s{0, 0};
    ::GetViewportExtEx(m_hDC, &s);
    return s;
}

COLORREF CDC::GetTextColor() const {
    auto dc = gdi::GetDC(m_hDC);
    return dc ? dc->st.textColour : CLR_INVALID;
}
COLORREF CDC::GetBkColor() const {
    auto dc = gdi::GetDC(m_hDC);
    return dc ? dc->st.bkColour : CLR_INVALID;
}
int CDC::GetBkMode() const {
    auto dc = gdi::GetDC(m_hDC);
    // Zero is neither OPAQUE nor TRANSPARENT, so it marks an unknown DC.
    return dc ? dc->st.bkMode : 0;
}
CPoint CDC::SetBrushOrg(int x, int y) {
    POINT p{0, 0};
    ::SetBrushOrgEx(m_hDC, x, y, &p);
    return p;
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour) {
    if (!rect) return;
    // As the framework does: the background colour paints it.
    const COLORREF old = ::SetBkColor(m_hDC, colour);
    // FillRect takes the brush as an argument and does not select it, so it can be deleted right
    // after the fill and the DC's own brush is untouched.
    HBRUSH b = ::CreateSolidBrush(colour);
    ::FillRect(m_hDC, rect, b);
    ::DeleteObject(b);
    ::SetBkColor(m_hDC, old);
}
void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour) {
    const RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, colour);
}
void CDC::Draw3dRect(const RECT* rc, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top, topLeft, bottomRight);
}
// Draws four one-pixel strips. For x 10, y 20, cx 5, cy 4 the top covers columns 10 to 13 and the
// left rows 20 to 22; the right is column 14, rows 20 to 23, and the bottom is row 23, columns 10
// to 14. The top right and bottom left corners thus take the bottomRight colour.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    // A width of -1 gives a rectangle from x + cx back to x + cx - 1. FillRect swaps the edges, so
    // the last column inside the box is painted. The bottom strip uses a negative height likewise.
    FillSolidRect(x + cx, y, -1, cy, bottomRight);
    FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

CPoint CDC::MoveTo(int x, int y) {
    POINT p{0, 0};
    ::MoveToEx(m_hDC, x, y, &p);
    return p;
}
CPoint CDC::GetCurrentPosition() const {
    auto dc = gdi::GetDC(m_hDC);
    return dc ? CPoint(dc->st.current) : CPoint();
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }
CSize CDC::GetTextExtent(const wchar_t* text, int count) const {
    SIZE s{0, 0};
    ::GetTextExtentPoint32(m_hDC, text, count, &s);
    return s;
}
