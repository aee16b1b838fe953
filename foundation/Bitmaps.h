#pragma once
// Bitmaps and drawing: the drawing tag kept in a bitmap's dimension fields,
// the general drawing operation, packed DIBs, scaled and greyed copies, colour
// blending, rotated drawing and dashed pens. A bitmap returned here belongs to
// the caller.

#include <cstdint>
#include <vector>

#include "platform/base/GlobalMem.h"
#include "platform/draw/DC.h"
#include "platform/draw/Gdiplus.h"
#include "platform/draw/ImageList.h"

// Drawing-tag flags (the height word of the dimension).
constexpr DWORD kTagColourMask = 0x00FFFFFF;
constexpr DWORD kTagValid = 0x1000000;
constexpr DWORD kTagTransparent = 0x2000000;
constexpr DWORD kTagAlpha = 0x4000000;
constexpr DWORD kTagAnalysed = 0x8000000;

// DrawBitmapEx and DrawDibInRect options.
constexpr DWORD kDrawFit = 0x80;          // fit into the area
constexpr DWORD kDrawCentre = 0x100;      // centre in the area
constexpr DWORD kDrawKeepAspect = 0x200;  // keep the aspect ratio when fitting
constexpr DWORD kDrawShrink = 0x400;      // fit, keeping the aspect, only when too large

// The optional drawing object of DrawBitmapEx: the chassis view draws through
// one that yields its destination bitmap, or none.
class CBitmapDrawObject {
public:
    virtual ~CBitmapDrawObject() = default;
    virtual HBITMAP GetDestinationBitmap() = 0;
};

void SetBitmapTag(HBITMAP bitmap, DWORD flags, COLORREF colour, int width, int height);
// False (and zeros) without a valid tag.
bool GetBitmapDrawInfo(HBITMAP bitmap, DWORD* flags, COLORREF* colour, int* width, int* height);
CSize GetBitmapSize(HBITMAP bitmap);
void AnalyseBitmapAlpha(HDC dc, HBITMAP bitmap);
void DrawBitmapEx(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, DWORD options, CBitmapDrawObject* object = nullptr);
void DrawDibInRect(HDC dc, HBITMAP bitmap, RECT* rect, DWORD options);

// Packed DIBs in movable blocks (free them with GlobalFree).
HGLOBAL CreatePackedDib(HBITMAP bitmap);
HGLOBAL BitmapToPackedDib(HBITMAP bitmap);
// 0 on success, 20 without a block, 3 when it cannot be locked, 9 when drawing fails.
int DrawPackedDib(HGLOBAL block, HDC dc, int left, int top, int right, int bottom);
uint32_t DibColorCount(const void* header);
uint32_t DibColorTableSize(const void* header);
// Attaches a DIB section made from a packed DIB, zlib-compressed or not; false
// for fewer than two bytes or bytes the checked reader refuses.
bool CreateDibFromBytes(const uint8_t* bytes, size_t size, CBitmap& bitmap);
bool CreateDibFromBytes(const std::vector<uint8_t>& bytes, CBitmap& bitmap);

// The PNG resource of that id decoded to a 32-bit bitmap; null when it is
// missing, empty or does not decode.
HBITMAP LoadPngResource(UINT id);
// Creates the list once: images of cx x cy from the PNG resource id (else the
// bitmap resource id), redrawn at the DPI factor when scale is set.
void CreateImageListFromResource(CImageList& list, UINT id, int count, int cy, int cx, bool scale);

// Null for a zero source or target size.
HBITMAP ScaleBitmap(HBITMAP bitmap, int sourceHeight, int sourceWidth, int targetHeight, int targetWidth);
HBITMAP CreateGreyedBitmap(HDC dc, HBITMAP bitmap, bool premultiplied);
COLORREF BlendColors(COLORREF a, COLORREF b, double ratio);
void BeginRotatedDrawing(HDC dc, POINT centre, double angle);
void EndRotatedDrawing(HDC dc);
void RotateRectPoints(RECT* rect, double angle);
void CreateDashedPen(CPen& pen, int style, int width, COLORREF colour);
void SetGdiplusDashStyle(Gdiplus::Pen* pen, int style);
