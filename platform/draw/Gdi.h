/*
 * Gives callers a GDI-shaped drawing interface; the small colour packing functions are the only
 * bodies here, the rest being types, numbers and prototypes. Work runs through a device context:
 * pens, brushes, fonts and bitmaps are created, selected into an HDC, used by the drawing calls,
 * swapped back out and deleted. The HDC carries the state those calls share, such as colours,
 * clip, mapping, path and current position, so the order of setting calls matters. Records carry
 * descriptions in and out, and pixels move through bitmaps and DIBs.
 */
#pragma once
// Handles, constants, records and free functions of the drawing layer, in the
// shape the system's code expects of the platform's GDI. Handles are opaque ids
// in one table; a stale or deleted handle makes a call fail, never crash.

#include <cstdint>

#include "platform/base/Geometry.h"
#include "platform/base/String.h"

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int;
using COLORREF = uint32_t;
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

#ifndef TRUE
// Both macros depend on the test for TRUE alone, so a header that defines TRUE earlier must define
// FALSE too.
#define TRUE 1
#define FALSE 0
#endif

// Each use declares its own struct that is never defined, and a pointer to it. The compiler
// therefore rejects an HPEN where an HBRUSH is wanted, while any of these handles still converts
// to the void* of HGDIOBJ; coming back from HGDIOBJ needs a cast.
#define DECLARE_GDI_HANDLE(name) \
    struct name##__;             \
    using name = name##__*
DECLARE_GDI_HANDLE(HDC);
DECLARE_GDI_HANDLE(HBITMAP);
DECLARE_GDI_HANDLE(HPEN);
DECLARE_GDI_HANDLE(HBRUSH);
DECLARE_GDI_HANDLE(HFONT);
DECLARE_GDI_HANDLE(HRGN);
DECLARE_GDI_HANDLE(HICON);
DECLARE_GDI_HANDLE(HPALETTE);
// The trailing underscore leaves the name HTHEME free for the alias below. HCURSOR, by contrast,
// is the very same type as HICON, so overloads cannot tell the two apart.
DECLARE_GDI_HANDLE(HTHEME_);
using HTHEME = HTHEME_;
using HCURSOR = HICON;
using HGDIOBJ = void*;
using HANDLE = void*;
#undef DECLARE_GDI_HANDLE

// Red sits in the lowest byte and the top byte stays 0: RGB(255, 128, 0) is 0x000080FF. Each
// component keeps only its low 8 bits, so 256 becomes 0 and -1 becomes 255; clamp before calling.
constexpr COLORREF RGB(int r, int g, int b) { return COLORREF(uint8_t(r) | (uint8_t(g) << 8) | (uint32_t(uint8_t(b)) << 16)); }
constexpr uint8_t GetRValue(COLORREF c) { return uint8_t(c); }
constexpr uint8_t GetGValue(COLORREF c) { return uint8_t(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return uint8_t(c >> 16); }
// With its top byte set, this can never equal a result of RGB(). Test for it before splitting a
// colour, since GetRValue would simply answer 255. CLR_NONE is the same number, so only context
// separates them.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
// The three colour bytes are zero, so the Get functions read it as black; compare the whole value.
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// number × numerator / denominator in 64 bits, rounded half away from zero; -1
// for a zero denominator or a result outside 32 bits.
int MulDiv(int number, int numerator, int denominator);

// Object kinds (GetObjectType).
enum { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_DC = 3, OBJ_FONT = 6, OBJ_BITMAP = 7, OBJ_REGION = 8, OBJ_MEMDC = 10, OBJ_EXTPEN = 11 };

// Stock objects.
enum {
    // Pens, brushes and fonts share one index range, and GetStockObject returns an untyped handle,
    // so the caller must cast to the kind that the index names.
    WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5, HOLLOW_BRUSH = NULL_BRUSH,
    WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, SYSTEM_FONT = 13, DEFAULT_GUI_FONT = 17, DC_BRUSH = 18, DC_PEN = 19
};

// Pens.
enum {
    // One style word holds four fields, each with its mask. PS_GEOMETRIC | PS_JOIN_MITER |
    // PS_ENDCAP_FLAT | PS_DASH is 0x12201; masking with PS_ENDCAP_MASK gives 0x200 back. PS_SOLID,
    // PS_ENDCAP_ROUND, PS_JOIN_ROUND and PS_COSMETIC are zero, so mask and compare rather than
    // test a bit.
    PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6,
    PS_USERSTYLE = 7, PS_ALTERNATE = 8, PS_STYLE_MASK = 0xF,
    PS_ENDCAP_ROUND = 0x000, PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_ENDCAP_MASK = 0xF00,
    PS_JOIN_ROUND = 0x0000, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000, PS_JOIN_MASK = 0xF000,
    PS_COSMETIC = 0x00000, PS_GEOMETRIC = 0x10000, PS_TYPE_MASK = 0xF0000
};

// Brushes.
enum { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2 };
// HS_HORIZONTAL is 0, so a zero lbHatch is a real pattern; lbStyle has to say whether a hatch is
// meant.
enum { HS_HORIZONTAL = 0, HS_VERTICAL = 1, HS_FDIAGONAL = 2, HS_BDIAGONAL = 3, HS_CROSS = 4, HS_DIAGCROSS = 5 };

// Modes.
enum { TRANSPARENT = 1, OPAQUE = 2 };
// Fill rules for SetPolyFillMode. An area that an outline winds around twice stays empty under
// ALTERNATE and is filled under WINDING. The mode setters take plain ints, so the compiler accepts
// a constant from the wrong enum.
enum { ALTERNATE = 1, WINDING = 2 };
enum { AD_COUNTERCLOCKWISE = 1, AD_CLOCKWISE = 2 };
enum { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
enum { MM_TEXT = 1, MM_LOMETRIC = 2, MM_HIMETRIC = 3, MM_LOENGLISH = 4, MM_HIENGLISH = 5, MM_TWIPS = 6, MM_ISOTROPIC = 7, MM_ANISOTROPIC = 8 };
enum { GM_COMPATIBLE = 1, GM_ADVANCED = 2 };
// Matrix order matters: a left multiply makes the new transform act on points before the current
// one, a right multiply after it.
enum { MWT_IDENTITY = 1, MWT_LEFTMULTIPLY = 2, MWT_RIGHTMULTIPLY = 3 };

// Raster operations; only these four are drawn.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;

// Region combination and answers.
enum { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };
// Zero is the failure answer, and an empty region is 1. A plain truth test thus proves success but
// not that the region has any area; compare with NULLREGION for that.
enum { RGN_ERROR = 0, ERROR_REGION = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };

// Device capabilities.
enum { HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24, LOGPIXELSX = 88, LOGPIXELSY = 90, TECHNOLOGY = 2 };
enum { DT_RASDISPLAY = 1 };

// DrawText.
enum : UINT {
    // DT_TOP and DT_LEFT are zero, hence the defaults and not testable as bits. DT_VCENTER and
    // DT_BOTTOM count only together with DT_SINGLELINE. DT_CALCRECT measures instead of drawing
    // and writes the result to the rectangle, which is why DrawText takes it non-const.
    DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
    DT_NOPREFIX = 0x800, DT_EDITCONTROL = 0x2000, DT_PATH_ELLIPSIS = 0x4000, DT_END_ELLIPSIS = 0x8000,
    DT_WORD_ELLIPSIS = 0x40000, DT_HIDEPREFIX = 0x100000
};

// Text alignment of TextOut.
enum : UINT { TA_LEFT = 0, TA_TOP = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_BOTTOM = 8, TA_BASELINE = 24, TA_UPDATECP = 1 };

// Fonts.
enum { FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500, FW_SEMIBOLD = 600, FW_BOLD = 700, FW_HEAVY = 900 };
// A zeroed LOGFONT asks for ANSI_CHARSET, not DEFAULT_CHARSET; set lfCharSet explicitly when the
// default is wanted.
enum { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2 };
enum { OUT_DEFAULT_PRECIS = 0, CLIP_DEFAULT_PRECIS = 0, DEFAULT_QUALITY = 0, ANTIALIASED_QUALITY = 4, CLEARTYPE_QUALITY = 5 };
// Pitch uses the low bits and family the high four, joined in lfPitchAndFamily: FIXED_PITCH |
// FF_MODERN is 0x31.
enum { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20, FF_MODERN = 0x30 };
constexpr int LF_FACESIZE = 32;

// The initialisers make a plain local LOGFONT start out all zero. The records below have none, so
// their locals hold garbage until filled or written with {}.
struct LOGFONT {
    // A negative height asks for the character height, a positive one for the cell height
    // including internal leading. A 9 point font at 96 DPI is -MulDiv(9, 96, 72), that is -12.
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    // Counted in tenths of a degree, so 900 is a quarter turn.
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    // The size includes the terminator, leaving 31 characters for the name.
    wchar_t lfFaceName[LF_FACESIZE] = {};
};
using LOGFONTW = LOGFONT;

// tmHeight is tmAscent plus tmDescent and already contains the internal leading. External leading
// lies outside it, so lines step by tmHeight + tmExternalLeading.
struct TEXTMETRIC {
    LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
    LONG tmAveCharWidth, tmMaxCharWidth, tmWeight, tmOverhang;
    LONG tmDigitizedAspectX, tmDigitizedAspectY;
    wchar_t tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
    BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
};

struct LOGPEN {
    UINT lopnStyle;
    // Only x carries the pen width; y is not used.
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Its meaning follows lbStyle: an HS_ value for BS_HATCHED, ignored for BS_SOLID.
    uintptr_t lbHatch;
};

struct EXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    uintptr_t elpHatch;
    DWORD elpNumEntries;
};

// Maps x to x*eM11 + y*eM21 + eDx and y to x*eM12 + y*eM22 + eDy. With eM11 and eM22 at 2, eDx at
// 10 and the rest 0, point (3, 4) lands on (16, 8).
struct XFORM {
    float eM11, eM12, eM21, eM22, eDx, eDy;
};

// Bitmaps and DIBs.
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Step from row to row by this, not by width times pixel size. DIB rows are padded to four
    // bytes: 5 pixels of 24 bits need 15 bytes and take 16.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

#pragma pack(push, 2)
// Two-byte packing puts bfSize right after bfType and keeps the record at the 14 bytes found in
// BMP files. Default alignment would pad it to 16 and shift every later field.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

// The older 12-byte header, told from the 40-byte BITMAPINFOHEADER by its leading size field. Its
// palette entries are RGBTRIPLE, not RGBQUAD.
struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // Positive means the bottom row is stored first, negative the top row first; use the absolute
    // value as the row count.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero stands for the full palette at 8 bits or fewer, so 256 entries for an 8-bit image.
    DWORD biClrUsed;
    DWORD biClrImportant;
};

// Blue comes first, the reverse of COLORREF. Copying a COLORREF over this record on a
// little-endian machine swaps red and blue, so convert field by field.
struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
struct RGBTRIPLE {
    BYTE rgbtBlue, rgbtGreen, rgbtRed;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // Only the first entry of a table that runs on past the record. A 256-colour DIB needs 40 +
    // 256 * 4 = 1064 bytes, so allocate for the palette rather than by sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

enum { BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3 };
enum { DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1 };

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    // Scales the whole source: at 128, a source value of 200 over 100 gives about 150. 255 leaves
    // the source at full strength.
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
enum { AC_SRC_OVER = 0, AC_SRC_ALPHA = 1 };

struct ICONINFO {
    // Nonzero for an icon, zero for a cursor; needed because both share one handle type.
    BOOL fIcon;
    DWORD xHotspot, yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};

// System colours of the fixed table.
enum {
    COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_ACTIVECAPTION = 2, COLOR_INACTIVECAPTION = 3, COLOR_MENU = 4,
    COLOR_WINDOW = 5, COLOR_WINDOWFRAME = 6, COLOR_MENUTEXT = 7, COLOR_WINDOWTEXT = 8, COLOR_CAPTIONTEXT = 9,
    COLOR_ACTIVEBORDER = 10, COLOR_INACTIVEBORDER = 11, COLOR_APPWORKSPACE = 12, COLOR_HIGHLIGHT = 13,
    COLOR_HIGHLIGHTTEXT = 14, COLOR_BTNFACE = 15, COLOR_BTNSHADOW = 16, COLOR_GRAYTEXT = 17, COLOR_BTNTEXT = 18,
    COLOR_INACTIVECAPTIONTEXT = 19, COLOR_BTNHIGHLIGHT = 20, COLOR_3DDKSHADOW = 21, COLOR_3DLIGHT = 22,
    COLOR_INFOTEXT = 23, COLOR_INFOBK = 24, COLOR_HOTLIGHT = 26, COLOR_GRADIENTACTIVECAPTION = 27,
    COLOR_GRADIENTINACTIVECAPTION = 28, COLOR_MENUHILIGHT = 29, COLOR_MENUBAR = 30,
    COLOR_3DFACE = COLOR_BTNFACE, COLOR_3DSHADOW = COLOR_BTNSHADOW, COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT,
    COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT, COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT
};

// System metrics.
enum {
    // Some names here are aliases with equal values, such as SM_CXSIZEFRAME and SM_CXFRAME, so
    // using both as cases of one switch does not compile.
    SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4, SM_CXBORDER = 5,
    SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11,
    SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21,
    SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXEDGE = 45, SM_CYEDGE = 46,
    SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CXFIXEDFRAME = SM_CXDLGFRAME, SM_CYFIXEDFRAME = SM_CYDLGFRAME,
    SM_CXSIZEFRAME = SM_CXFRAME, SM_CYSIZEFRAME = SM_CYFRAME, SM_CXDRAG = 68, SM_CYDRAG = 69,
    SM_CXFOCUSBORDER = 83, SM_CYFOCUSBORDER = 84
};

// ---- free functions ----

HGDIOBJ GetStockObject(int index);
// Select the former object back into the DC before deleting one that is still selected there.
BOOL DeleteObject(HGDIOBJ object);
int GetObjectType(HGDIOBJ object);
// Fills a LOGPEN, LOGBRUSH, LOGFONT, BITMAP or DIBSECTION; returns the bytes written, 0 on failure.
int GetObject(HGDIOBJ object, int size, void* buffer);

COLORREF GetSysColor(int index);
// The brush belongs to the system, so callers do not delete it.
HBRUSH GetSysColorBrush(int index);
// Scaled by SCREEN_DPI / 96, rounded half away from zero; the screen from the SCREEN_SIZE setting ("1920x1080").
int GetSystemMetrics(int index);
// The DPI of the SCREEN_DPI setting (96 when unset or out of 48..480).
int GetScreenDpi();

HPEN CreatePen(int style, int width, COLORREF colour);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
HFONT CreateFontIndirect(const LOGFONT* font);

// Right and bottom are exclusive: a region of (0, 0, 10, 10) contains (9, 9) but not (10, 10).
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
// dest must already be a region and has its contents replaced. RGN_DIFF keeps a minus b, so
// operand order matters there; RGN_COPY uses only a.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
BOOL PtInRegion(HRGN region, int x, int y);
BOOL RectInRegion(HRGN region, const RECT* rect);
int GetRgnBox(HRGN region, RECT* box);
BOOL OffsetRgn(HRGN region, int dx, int dy);
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
BOOL EqualRgn(HRGN a, HRGN b);

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// The address stored in *bits belongs to the bitmap and dies with it. Call GdiFlush before
// touching those pixels directly after drawing.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
BOOL SetBitmapDimensionEx(HBITMAP bitmap, int width, int height, SIZE* previous);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);
void GdiFlush();
// The colour table of the DIB section selected in the DC.
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Returns the object it replaces; keep that handle so it can be selected back before the new one
// is deleted.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
int GetDeviceCaps(HDC dc, int index);
int SaveDC(HDC dc);
// Takes the level SaveDC returned, or a negative count back from the present: -1 undoes the latest
// save.
BOOL RestoreDC(HDC dc, int saved);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
COLORREF GetDCBrushColor(HDC dc);
COLORREF SetDCPenColor(HDC dc, COLORREF colour);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL BitBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop);
int SetStretchBltMode(HDC dc, int mode);
BOOL TransparentBlt(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, UINT transparent);
BOOL AlphaBlend(HDC dest, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, BLENDFUNCTION blend);
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh, const void* bits,
                  const BITMAPINFO* info, UINT usage, DWORD rop);
int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
// Needs GM_ADVANCED set through SetGraphicsMode first.
BOOL SetWorldTransform(HDC dc, const XFORM* xform);
BOOL GetWorldTransform(HDC dc, XFORM* xform);
BOOL ModifyWorldTransform(HDC dc, const XFORM* xform, DWORD mode);
// The region is in device units, whereas IntersectClipRect and ExcludeClipRect take logical
// coordinates.
int SelectClipRgn(HDC dc, HRGN region);
int GetClipBox(HDC dc, RECT* rect);
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
int DrawText(HDC dc, const wchar_t* text, int count, RECT* rect, UINT format);
BOOL TextOut(HDC dc, int x, int y, const wchar_t* text, int count);
BOOL GetTextExtentPoint32(HDC dc, const wchar_t* text, int count, SIZE* size);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL Polygon(HDC dc, const POINT* points, int count);
BOOL Polyline(HDC dc, const POINT* points, int count);
int SetPolyFillMode(HDC dc, int mode);
int SetArcDirection(HDC dc, int direction);
BOOL MoveToEx(HDC dc, int x, int y, POINT* previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL ArcTo(HDC dc, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd);
// Figures drawn between BeginPath and EndPath are recorded, not painted. Stroking or filling
// consumes the path, so use StrokeAndFillPath when both are wanted.
BOOL BeginPath(HDC dc);
BOOL EndPath(HDC dc);
BOOL AbortPath(HDC dc);
BOOL CloseFigure(HDC dc);
BOOL StrokePath(HDC dc);
BOOL FillPath(HDC dc);
BOOL StrokeAndFillPath(HDC dc);
int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL OffsetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT* previous);
// Extents take effect only in MM_ISOTROPIC and MM_ANISOTROPIC. Device x is (x - window origin) *
// viewport extent / window extent + viewport origin: with 10, 200, 100 and 5, x = 60 gives 105.
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* previous);
BOOL GetWindowOrgEx(HDC dc, POINT* point);
BOOL GetViewportOrgEx(HDC dc, POINT* point);
BOOL GetWindowExtEx(HDC dc, SIZE* size);
BOOL GetViewportExtEx(HDC dc, SIZE* size);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);
BOOL SetBrushOrgEx(HDC dc, int x, int y, POINT* previous);
// Compare whole fields, not single bits: TA_CENTER (6) contains TA_RIGHT (2), and TA_BASELINE (24)
// contains TA_BOTTOM (8).
UINT SetTextAlign(HDC dc, UINT align);

// Rectangle helpers of the platform.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
// Moves every side, so dx = 2 widens a rectangle of 10 to 14; negative values shrink it.
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL IntersectRect(RECT* dest, const RECT* a, const RECT* b);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);

// Font bytes usable by their family name in this process; null for bytes
// FreeType cannot read. The count of faces added goes to *fonts.
HANDLE AddFontMemResourceEx(const void* bytes, DWORD size, void* reserved, DWORD* fonts);
BOOL RemoveFontMemResourceEx(HANDLE font);

// Saves a bitmap, or the surface a DC draws on, as PNG (straight alpha as stored).
bool SavePng(HBITMAP bitmap, const char* path);
// The handle's type picks the overload, so a bare nullptr is ambiguous and an HGDIOBJ must be cast
// first.
bool SavePng(HDC dc, const char* path);

// A DC over an area of another bitmap (a window's area of its top-level
// surface): drawing is offset by the origin and clipped to the base clip (in
// surface pixels). Release it with DeleteDC.
HDC CreateSurfaceDC(HBITMAP surface, POINT deviceOrigin, const RECT& baseClip);
// A DC of the printing kind, drawing into the bitmap: IsPrinting answers true.
HDC CreatePrintingDC(HBITMAP target);
