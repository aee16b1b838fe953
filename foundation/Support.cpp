/*
 * Keeps the fonts, image lists and dialog brush that one control's views share, and answers
 * lookups of labels, currencies, manufacturers and client vendors. The constructor makes the
 * display fonts and image lists at the current DPI scale; the brush and styled fonts are made on
 * demand and then kept. Callers borrow what they get, so the support object must outlive its use.
 * The name lookups give an empty text when nothing matches.
 */
#include "foundation/Support.h"

#include <cmath>

#include "foundation/AppState.h"
#include "foundation/Bitmaps.h"
#include "foundation/Deployment.h"
#include "foundation/QuorvelImage.h"

namespace {

constexpr UINT IDB_SHARED_IMAGES = 2019;
constexpr int kSharedImageCount = 101;
constexpr UINT IDB_LINE_IMAGES = 2078;  // not among the resources: the list stays empty
constexpr int kLineImageCount = 7;

// Rounds to the nearest pixel, halves away from zero: 14 at a scale of 1.25 is 17.5 and becomes
// 18.
int32_t Scaled(double size) { return int32_t(std::lround(size * theApp.m_fDpiScale)); }

// A display font: positive heights are cell heights, negative ones character heights.
void MakeDisplayFont(CFont& font, const wchar_t* face, int32_t height) {
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, FF_SWISS, face);
}

}  // namespace

// Reads theApp.m_fDpiScale once, so the scale must be set before construction; a later change does
// not resize these fonts.
CSupport::CSupport(int) {
    MakeDisplayFont(m_fontStandard, L"Microsoft Sans Serif", Scaled(14));
    MakeDisplayFont(m_fontList, L"Microsoft Sans Serif", Scaled(12));
    MakeDisplayFont(m_fontHeader, L"Tahoma", -Scaled(12));
    CreateImageListFromResource(m_imageList, IDB_SHARED_IMAGES, kSharedImageCount, 16, 16, true);
    CreateImageListFromResource(m_lineImageList, IDB_LINE_IMAGES, kLineImageCount, 14, 15, false);
}

// The stock brush is never stored in m_hDialogBrush, so what is deleted here is the object's own.
CSupport::~CSupport() {
    if (m_hDialogBrush) DeleteObject(m_hDialogBrush);
}

// The caller must not delete the brush: later calls return the same handle.
HBRUSH CSupport::GetDialogBrush() {
    if (theApp.m_nWindowsVersion < 6) return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    if (!m_hDialogBrush) m_hDialogBrush = CreateSolidBrush(RGB(249, 249, 249));
    return m_hDialogBrush;
}

CString CSupport::GetItemLabel(int32_t kind, int32_t id) const {
    if (kind == 1)
        for (const CLabelEntry* entry : m_labelledEntries)
            if (entry->m_nId == id) return entry->m_strLabel;
    // Without a deployment, kind 4 falls through to the empty text.
    if (kind == 4 && theApp.m_pDeployment) {
        const CTypedPtrArray<CQuorvelImage>& images = theApp.m_pDeployment->m_userImages;
        for (int i = images.GetSize() - 1; i >= 0; --i)
            if (images[i]->m_nImageId == id) return images[i]->m_strLabel;
    }
    return CString();
}

// The key holds all six style values; one left out would hand a caller another style's font.
// Indexing the map inserts an empty pointer for a new style, which is filled below, and later
// insertions do not move the CFont.
CFont* CSupport::GetFont(const CString& face, int32_t height, int32_t angle, bool bold, bool italic, bool underline) {
    std::unique_ptr<CFont>& font = m_fonts[FontKey(face.str(), height, angle, bold, italic, underline)];
    if (!font) {
        LOGFONT logFont;
        // Negative asks for character height, not cell height.
        logFont.lfHeight = -height;
        // The angle comes in degrees and LOGFONT counts tenths, so 90 becomes 900.
        logFont.lfEscapement = logFont.lfOrientation = angle * 10;
        logFont.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        logFont.lfItalic = italic;
        logFont.lfUnderline = underline;
        logFont.lfCharSet = DEFAULT_CHARSET;
        CopyBoundedText(logFont.lfFaceName, face.GetString());
        font = std::make_unique<CFont>();
        font->CreateFontIndirect(&logFont);
    }
    return font.get();
}

// The leading :: reaches the free function; without it the method would call itself without end.
const CCurrencyRow* CSupport::FindCurrency(int32_t code) const { return ::FindCurrency(code); }

CString CSupport::GetCurrencyName(int32_t code) const { return ::GetCurrencyName(code); }

// Unfilled rows have id 0 and an empty name, so id 0 stops at the first of them and never reaches
// the vendor names.
CString CSupport::GetManufacturerName(int32_t id) const {
    for (const CManufacturer& entry : m_manufacturers)
        if (entry.m_nId == id) return CString(entry.m_szName);
    return GetClientVendorName(id, false);
}

namespace {

// The vendors of the client editions: build data. 1 is the maker's own edition.
struct CClientVendor {
    int32_t clientId;
    const wchar_t* longName;
    const wchar_t* shortName;  // null: the long name serves
};
// Searched from the top by clientId, so ids must stay unique; a gap such as 103 gives an empty
// name.
constexpr CClientVendor kClientVendors[] = {
    {1, L"Korvane Systems", L"Korvane"},
    {101, L"Velk Networks", L"Velk"},
    {102, L"Ostrin Communications", nullptr},
    {104, L"Marrowgate Telecom", nullptr},
    {106, L"Tessaly Data", nullptr},
    {108, L"Brindle Network Services", L"Brindle"},
    {110, L"Quillon Systems", nullptr},
    {112, L"Harrowby Integration", nullptr},
    {114, L"Corvath Solutions", nullptr},
    {116, L"Elmsworth Technologies", nullptr},
    {119, L"Saltmere Networks", L"Saltmere"},
    {121, L"Dunmore Wireless", nullptr},
    {123, L"Veyra Connect", nullptr},
    {125, L"Kestrane Communications", L"Kestrane"},
    {127, L"Pellam Infrastructure", nullptr},
    {130, L"Arbory Networks", L"Arbory"},
    {133, L"Lindqvist Telecom", nullptr},
};

}  // namespace

CString CSupport::GetClientVendorName(int32_t clientId, bool shortForm) {
    for (const CClientVendor& vendor : kClientVendors)
        if (vendor.clientId == clientId)
            return CString(shortForm && vendor.shortName ? vendor.shortName : vendor.longName);
    return CString();
}

// For 0x54 (0x4, 0x10 and 0x40) mode is set to 0, then to -1, and decimals to 2. 0x20 alone
// returns false because it has no mode bit.
bool CSupport::DecodeAlignment(uint32_t flags, int& mode, int& decimals) {
    if ((flags & (0x4 | 0x8 | 0x10)) == 0) return false;
    static constexpr struct {
        uint32_t bit;
        int value;
    } kModes[] = {{0x4, 0}, {0x8, 1}, {0x10, -1}},
      kDecimals[] = {{0x20, 1}, {0x40, 2}, {0x80, 3}, {0x100, 0}, {0x200, -1}, {0x400, -2}};
    // No break here: running on is what lets the last set bit win, so the table order matters.
    for (const auto& entry : kModes)
        if (flags & entry.bit) mode = entry.value;
    for (const auto& entry : kDecimals)
        if (flags & entry.bit) decimals = entry.value;
    return true;
}

// Editions without a case, 1 among them, have no manufacturer of their own.
bool CSupport::IsClientVendor(int32_t clientId, int32_t manufacturerId) {
    switch (clientId) {
        case 101: return manufacturerId == 13 || manufacturerId == 101 || manufacturerId == 0x0CA00002;
        case 119: return manufacturerId == 168;
        case 121: return manufacturerId == 10;
        case 127: return manufacturerId == 19;
        default: return false;
    }
}
