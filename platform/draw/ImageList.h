/*
 * Declares image lists and icons in the shape of the Win32 API: plain functions that work on
 * handles, and a class that owns one list handle and passes its calls on to them. Images enter a
 * list from bitmaps or icons, are addressed by index, and leave it by being drawn to a DC or
 * copied out as an icon. Transparency is carried in the alpha of the pixels, so no separate mask
 * bitmap is kept. Removing an image moves the later ones down, so indices held by callers go
 * stale.
 */
#pragma once
// Image lists of 32-bit images with alpha, and icons (HICON is a 32-bit image
// with premultiplied alpha).

#include "platform/draw/DC.h"

// Gives the list handle a pointer type of its own, so that other pointers don't convert to it
// unnoticed.
struct IMAGELIST_;
using HIMAGELIST = IMAGELIST_*;

// Of these, ImageList_AddMasked tests ILC_MASK; the depth flags don't change how the images are
// stored, which is at 32 bits.
enum : UINT { ILC_MASK = 0x1, ILC_COLOR = 0x0, ILC_COLOR4 = 0x4, ILC_COLOR8 = 0x8, ILC_COLOR16 = 0x10, ILC_COLOR24 = 0x18, ILC_COLOR32 = 0x20 };
enum : UINT {
    ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1, ILD_MASK = 0x10, ILD_IMAGE = 0x20, ILD_BLEND25 = 0x2, ILD_BLEND50 = 0x4,
    ILD_SELECTED = ILD_BLEND50, ILD_FOCUS = ILD_BLEND25, ILD_SCALE = 0x2000
};
enum : UINT { DI_MASK = 1, DI_IMAGE = 2, DI_NORMAL = 3, DI_DEFAULTSIZE = 8 };

// rcImage locates one image inside hbmImage, which holds all images of the list side by side.
// hbmMask is filled with null.
struct IMAGEINFO {
    HBITMAP hbmImage;
    HBITMAP hbmMask;
    int Unused1;
    int Unused2;
    RECT rcImage;
};

// Drawing reads the list, index, DC, position, size, offset into the image, background colour and
// style. A cx or cy of zero means the list's image size; rgbBk of CLR_NONE means no background.
struct IMAGELISTDRAWPARAMS {
    DWORD cbSize;
    HIMAGELIST himl;
    int i;
    HDC hdcDst;
    int x, y, cx, cy;
    int xBitmap, yBitmap;
    COLORREF rgbBk, rgbFg;
    UINT fStyle;
    DWORD dwRop;
    DWORD fState;
    DWORD Frame;
    COLORREF crEffect;
};

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
int ImageList_AddIcon(HIMAGELIST list, HICON icon);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetImageInfo(HIMAGELIST list, int i, IMAGEINFO* info);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT flags);
BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style);
BOOL ImageList_DrawIndirect(IMAGELISTDRAWPARAMS* params);
BOOL ImageList_Remove(HIMAGELIST list, int i);

// Icons
#define IDI_APPLICATION (reinterpret_cast<const wchar_t*>(uintptr_t(32512)))
// The ids are integers dressed as string pointers; LoadIcon turns them back into numbers and never
// reads through them.
#define IDI_HAND (reinterpret_cast<const wchar_t*>(uintptr_t(32513)))
#define IDI_QUESTION (reinterpret_cast<const wchar_t*>(uintptr_t(32514)))
#define IDI_EXCLAMATION (reinterpret_cast<const wchar_t*>(uintptr_t(32515)))
#define IDI_ASTERISK (reinterpret_cast<const wchar_t*>(uintptr_t(32516)))
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

// Only the system icons (instance null) exist; they are drawn at SM_CXICON.
HICON LoadIcon(const void* instance, const wchar_t* name);
// The system icon drawn at cx x cy; S_OK (0) or E_FAIL.
long LoadIconWithScaleDown(const void* instance, const wchar_t* name, int cx, int cy, HICON* icon);
// A copy of a 32-bit bitmap (straight alpha) as an icon.
HICON CreateIconFromBitmap(HBITMAP bitmap);
BOOL DestroyIcon(HICON icon);
// The colour bitmap returned is a new copy with a handle of its own, which the caller has to
// delete.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH background, UINT flags);

// Owns its list: the destructor, Create and a successful Attach destroy the one held before.
// Copying is disabled, since two objects with the same handle would both destroy it. Detach hands
// the list to the caller, who must then destroy it.
class CImageList : public CObject {
public:
    CImageList() = default;
    ~CImageList() override { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    HIMAGELIST m_hImageList = nullptr;
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }

    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    BOOL Attach(HIMAGELIST list);
    HIMAGELIST Detach();
    BOOL DeleteImageList();
    int Add(CBitmap* bitmap, COLORREF mask);
    int Add(CBitmap* bitmap, CBitmap* mask);
    int Add(HICON icon) { return ImageList_AddIcon(m_hImageList, icon); }
    int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
    BOOL GetImageInfo(int i, IMAGEINFO* info) const { return ImageList_GetImageInfo(m_hImageList, i, info); }
    HICON ExtractIcon(int i) { return ImageList_GetIcon(m_hImageList, i, ILD_NORMAL); }
    // A null dc is passed on as a null HDC instead of being dereferenced.
    BOOL Draw(CDC* dc, int i, POINT p, UINT style) { return ImageList_Draw(m_hImageList, i, dc ? dc->m_hDC : nullptr, p.x, p.y, style); }
    BOOL DrawIndirect(IMAGELISTDRAWPARAMS* params) { return ImageList_DrawIndirect(params); }
    BOOL Remove(int i) { return ImageList_Remove(m_hImageList, i); }
};
