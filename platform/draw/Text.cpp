// Fonts and text through Pango over a private fontconfig configuration that
// holds only the mapped font files (and fonts added from memory), hinting off,
// so that metrics and pixels depend on the files alone.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/draw/Font.h"
#include "platform/draw/GdiInternal.h"

namespace gdi {

namespace {

// The family names serve twice: the constructor of TextSystem looks up their font files by them,
// and FaceMap sends requested face names to them.
const char* const kSans = "Liberation Sans";
const char* const kCondensed = "DejaVu Sans Condensed";
const char* const kNarrow = "Liberation Sans Narrow";

// Vertical and horizontal measures of one face in font units, to be scaled by em / upem. The
// values given here stand in when a face can't be opened.
struct FaceTables {
    int upem = 2048, winAscent = 1854, winDescent = 434, hheaAscent = 1854, hheaDescent = -434, lineGap = 67;
    int avgWidth = 1176, xMin = 0, xMax = 2048;
};

// A font added from memory. fd has to stay open as long as a configuration names path, since the
// path leads through that descriptor. families records which FaceMap entries go when the font is
// removed.
struct MemoryFont {
    int fd = -1;
    std::string path;
    std::vector<std::string> families;
};

// All state shared by text drawing: one font configuration, one Pango layout and the caches built
// from them. The lock is recursive because functions holding it call others that take it again, as
// MakeFont does with MappedFamily.
struct TextSystem {
    std::recursive_mutex lock;
    FcConfig* config = nullptr;
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    FT_Library ft = nullptr;
    // Kept after start-up, because BuildConfig starts from an empty configuration each time and
    // has to add these files again.
    std::vector<std::string> baseFiles;
    std::map<uintptr_t, MemoryFont> memoryFonts;
    std::map<std::string, FaceTables> tables;  // family|weight|italic
    // What the shared layout holds, so that a line measured and then drawn is
    // laid out once.
    struct Laid {
        bool valid = false;
        // A copy owned by this record, so the comparison in Layout still works after the font it
        // came from is gone.
        PangoFontDescription* desc = nullptr;
        std::string text;
        int from = -1, to = -1;
        bool underline = false, strikeOut = false;
    } laid;

    TextSystem() {
        FT_Init_FreeType(&ft);
        // Find the files of the three families through the system's configuration,
        // then give Pango a configuration of those files only.
        FcConfig* system = FcInitLoadConfigAndFonts();
        for (const char* family : {kSans, kCondensed, kNarrow}) {
            FcPattern* pat = FcPatternCreate();
            FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
            FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_FAMILY, nullptr);
            FcFontSet* fs = FcFontList(system, pat, os);
            for (int i = 0; fs && i < fs->nfont; ++i) {
                FcChar8* file = nullptr;
                // The string belongs to the pattern, so it is copied into baseFiles before the
                // font set is destroyed below.
                if (FcPatternGetString(fs->fonts[i], FC_FILE, 0, &file) == FcResultMatch) baseFiles.emplace_back(reinterpret_cast<char*>(file));
            }
            if (fs) FcFontSetDestroy(fs);
            FcObjectSetDestroy(os);
            FcPatternDestroy(pat);
        }
        FcConfigDestroy(system);
        // There is no font map yet, so this call only builds the configuration; the map is created
        // next and given it by hand.
        BuildConfig();
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        context = pango_font_map_create_context(map);
        cairo_font_options_t* o = cairo_font_options_create();
        // With hinting off for outlines and metrics, glyph widths scale evenly with the size and
        // are not snapped to whole pixels.
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, o);
        cairo_font_options_destroy(o);
        pango_context_set_round_glyph_positions(context, FALSE);
        layout = pango_layout_new(context);
        // Keeps line separators from starting a new paragraph, so the whole text stays on the one
        // line that ShowLine fetches.
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        std::atexit(&TextSystem::Shutdown);
    }

    // Fontconfig keeps offsets rather than pointers inside its patterns, so what
    // it still holds at exit looks lost to a leak checker: release it all.
    static void Shutdown();

    // Builds a new configuration from the base files and the current memory fonts, then swaps it
    // in. Callers therefore change memoryFonts first and call this afterwards, with the lock held.
    void BuildConfig() {
        FcConfig* c = FcConfigCreate();
        for (const auto& f : baseFiles) FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(f.c_str()));
        for (const auto& [id, mf] : memoryFonts) FcConfigAppFontAddFile(c, reinterpret_cast<const FcChar8*>(mf.path.c_str()));
        if (config) FcConfigDestroy(config);
        config = c;
        // The shared layout may hold glyphs of a font that has just gone or been replaced, so the
        // next line must be laid out anew.
        laid.valid = false;
        if (map) {
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
            pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
            // A family may now resolve to another file. Clearing ends the references given out by
            // TablesFor, so they must not be kept beyond the lock.
            tables.clear();
        }
    }

    // Asks fontconfig for the closest match, not an exact one, so a family that isn't installed
    // can still yield a file. The result is empty only when nothing matches.
    std::string FileFor(const std::string& family, int weight, bool italic) {
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // Fontconfig counts weights on its own scale, where 400 becomes 80 and 700 becomes 200, so
        // the weight has to be converted.
        FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
        FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(config, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult r;
        FcPattern* m = FcFontMatch(config, pat, &r);
        std::string file;
        FcChar8* f = nullptr;
        if (m && FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch) file = reinterpret_cast<char*>(f);
        if (m) FcPatternDestroy(m);
        FcPatternDestroy(pat);
        return file;
    }

    const FaceTables& TablesFor(const std::string& family, int weight, bool italic) {
        // Weights of 600 and above share one entry and lighter ones another: weight 700 in italic
        // gives a key ending in |1|1.
        const std::string key = family + "|" + std::to_string(weight >= 600) + "|" + std::to_string(italic);
        auto it = tables.find(key);
        if (it != tables.end()) return it->second;
        FaceTables t;
        const std::string file = FileFor(family, weight, italic);
        FT_Face face = nullptr;
        // If the file can't be found or opened, the defaults of FaceTables are stored under the
        // key, and the attempt isn't repeated until the cache is cleared.
        if (!file.empty() && FT_New_Face(ft, file.c_str(), 0, &face) == 0) {
            t.upem = face->units_per_EM ? face->units_per_EM : 2048;
            t.xMin = int(face->bbox.xMin);
            t.xMax = int(face->bbox.xMax);
            auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
            if (hhea) {
                t.hheaAscent = hhea->Ascender;
                t.hheaDescent = hhea->Descender;
                t.lineGap = hhea->Line_Gap;
            }
            // FreeType marks a missing OS/2 table with version 0xFFFF. The fallback flips the sign
            // of the descender, which FreeType gives as negative below the baseline, while
            // winDescent counts downwards as positive.
            if (os2 && os2->version != 0xFFFF) {
                t.winAscent = os2->usWinAscent;
                t.winDescent = os2->usWinDescent;
                t.avgWidth = os2->xAvgCharWidth;
            } else {
                t.winAscent = face->ascender;
                t.winDescent = -face->descender;
            }
            FT_Done_Face(face);
        }
        return tables.emplace(key, t).first->second;
    }
};

TextSystem* g_text = nullptr;

TextSystem& Text() {
    // Built on first use and never deleted. Shutdown releases what it holds, but the lock and the
    // object itself stay in place.
    static TextSystem* t = g_text = new TextSystem;
    return *t;
}

void TextSystem::Shutdown() {
    TextSystem* ts = g_text;
    if (!ts) return;
    // Users go before what they use: the layout, then its context, the font map, the configuration
    // and at last fontconfig and FreeType themselves. Text can't be laid out after this, as the
    // pointers are null.
    std::lock_guard<std::recursive_mutex> g(ts->lock);
    g_object_unref(ts->layout);
    if (ts->laid.desc) pango_font_description_free(ts->laid.desc);
    ts->laid = TextSystem::Laid{};
    g_object_unref(ts->context);
    pango_fc_font_map_shutdown(PANGO_FC_FONT_MAP(ts->map));
    g_object_unref(ts->map);
    ts->layout = nullptr;
    ts->context = nullptr;
    ts->map = nullptr;
    FcConfigDestroy(ts->config);
    ts->config = nullptr;
    // Cairo's own caches can hold fontconfig patterns, so they are emptied before FcFini.
    cairo_debug_reset_static_data();
    FcFini();
    FT_Done_FreeType(ts->ft);
    ts->ft = nullptr;
}

std::map<std::wstring, std::string>& FaceMap() {
    // Keys are in lower case, so look them up through Lower. AddFontMemResourceEx adds entries and
    // RemoveFontMemResourceEx takes them out, which is why access needs the text lock.
    static auto* m = new std::map<std::wstring, std::string>{
        {L"microsoft sans serif", kSans}, {L"ms sans serif", kSans}, {L"ms shell dlg", kSans},
        {L"ms shell dlg 2", kSans},       {L"arial", kSans},         {L"tahoma", kCondensed},
        {L"liberation sans", kSans},      {L"dejavu sans condensed", kCondensed},
        {L"liberation sans narrow", kNarrow}};
    return *m;
}

std::wstring Lower(const wchar_t* s) {
    // A null name gives an empty string, which FaceMap doesn't list, so MappedFamily falls back to
    // kSans for it.
    std::wstring r;
    for (; s && *s; ++s) r += wchar_t(towlower(*s));
    return r;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
long RoundHalf(double v) { return v < 0 ? -std::lround(-v) : std::lround(v); }

}  // namespace

Font::~Font() {
    if (desc) pango_font_description_free(desc);
}

std::string MappedFamily(const wchar_t* face) {
    std::lock_guard<std::recursive_mutex> g(Text().lock);
    const std::wstring key = Lower(face);
    // The brand face is tested before the table, so a font added under the same name doesn't take
    // its place.
    if (key == Lower(kBrandFontFace)) return kNarrow;
    auto it = FaceMap().find(key);
    return it == FaceMap().end() ? kSans : it->second;
}

namespace {

// Fills in the metrics and the Pango description from the LOGFONT. It runs once per font, through
// MetricsOf or DescriptionOf, whichever comes first.
void MakeFont(Font& f) {
    TextSystem& ts = Text();
    std::lock_guard<std::recursive_mutex> g(ts.lock);
    const std::string family = MappedFamily(f.lf.lfFaceName);
    // Zero means normal weight; other values are held between 100 and 1000.
    const int weight = f.lf.lfWeight == 0 ? FW_NORMAL : std::clamp(int(f.lf.lfWeight), 100, 1000);
    const bool italic = f.lf.lfItalic != 0;
    const FaceTables& t = ts.TablesFor(family, weight, italic);
    const int cell = t.winAscent + t.winDescent;
    TEXTMETRIC& tm = f.metrics.tm;
    memset(&tm, 0, sizeof tm);
    // Follows the Win32 rule for lfHeight: negative is the em size, positive the height of the
    // whole cell, and 0 is treated here as an em of 12.
    int h = f.lf.lfHeight == 0 ? -12 : f.lf.lfHeight;
    double em;
    if (h < 0) {
        em = -h;
        // With the default tables, height -12 gives an ascent of 1854 * 12 / 2048 = 10.86, so 11,
        // and a descent of 2.54, so 3. The cell is then 14 high, with 2 of internal leading.
        tm.tmAscent = LONG(RoundHalf(t.winAscent * em / t.upem));
        tm.tmDescent = LONG(RoundHalf(t.winDescent * em / t.upem));
    } else {
        // The cell height is given, so the em is worked back from it: height 16 with the default
        // tables gives 16 * 2048 / 2288, about 14.32.
        em = double(h) * t.upem / cell;
        tm.tmAscent = LONG(RoundHalf(double(t.winAscent) * h / cell));
        // Taken as the remainder rather than rounded on its own, so ascent and descent add up to
        // exactly the height asked for.
        tm.tmDescent = h - tm.tmAscent;
    }
    f.metrics.emPixels = em;
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(RoundHalf(em)));
    // The line gap counts only as far as the win cell doesn't already use it up. The defaults have
    // equal cells of 2288, so the gap stays 67; at an em of 32 that is 1.05 pixels, rounded to 1.
    // A negative result becomes 0.
    const int gap = t.lineGap - (cell - (t.hheaAscent - t.hheaDescent));
    tm.tmExternalLeading = LONG(std::max<long>(0, RoundHalf(gap * em / t.upem)));
    tm.tmAveCharWidth = LONG(RoundHalf(t.avgWidth * em / t.upem));
    tm.tmMaxCharWidth = LONG(RoundHalf((t.xMax - t.xMin) * em / t.upem));
    tm.tmWeight = weight;
    tm.tmItalic = italic;
    tm.tmUnderlined = f.lf.lfUnderline;
    tm.tmStruckOut = f.lf.lfStrikeOut;
    tm.tmPitchAndFamily = BYTE(VARIABLE_PITCH | FF_SWISS);
    tm.tmCharSet = f.lf.lfCharSet;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;

    f.desc = pango_font_description_new();
    pango_font_description_set_family(f.desc, family.c_str());
    pango_font_description_set_weight(f.desc, PangoWeight(weight));
    pango_font_description_set_style(f.desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in device units, so Pango applies no resolution to it. The em goes in
    // unrounded, which keeps the glyphs in step with a given cell height.
    pango_font_description_set_absolute_size(f.desc, em * PANGO_SCALE);
}

}  // namespace

const FontMetrics& MetricsOf(Font& font) {
    // The work happens once per font, so changes to font.lf after the first measuring or drawing
    // have no effect.
    std::call_once(font.once, [&] { MakeFont(font); });
    return font.metrics;
}

PangoFontDescription* DescriptionOf(Font& font) {
    std::call_once(font.once, [&] { MakeFont(font); });
    return font.desc;
}

}  // namespace gdi

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig's font patterns survive its own shutdown when Pango has used the
// configuration; the leak checker is told so, and nothing else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

using namespace gdi;

const wchar_t* const kBrandFontFace = L"Velk Sans";

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return nullptr;
    auto f = std::make_shared<Font>();
    f->lf = *lf;
    // The caller's face name may fill the array without a terminator, and Lower reads up to a
    // zero. Nothing else is worked out until the font is first used.
    f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
    return static_cast<HFONT>(Register(f));
}

CString GetMappedFontFamily(const wchar_t* face) { return CString(MappedFamily(face)); }

namespace {

std::shared_ptr<Font> FontOf(const DC& dc) { return dc.st.fontObj ? dc.st.fontObj : DefaultFont(); }

// Lays out one line (no breaking) into the shared layout; the lock must be held.
PangoLayout* Layout(Font& font, const std::string& utf8, int underlineFrom = -1, int underlineTo = -1) {
    TextSystem& ts = Text();
    PangoLayout* layout = ts.layout;
    PangoFontDescription* desc = DescriptionOf(font);
    TextSystem::Laid& laid = ts.laid;
    const bool underline = font.lf.lfUnderline != 0, strikeOut = font.lf.lfStrikeOut != 0;
    // The description is compared by value, so two fonts that look alike share the result. The
    // underline range is part of the test: a line measured by WidthOf and then drawn with an
    // underlined letter is laid out again.
    if (laid.valid && laid.from == underlineFrom && laid.to == underlineTo && laid.underline == underline &&
        laid.strikeOut == strikeOut && laid.text == utf8 && pango_font_description_equal(laid.desc, desc))
        return layout;
    laid.valid = false;
    if (laid.desc) pango_font_description_free(laid.desc);
    laid.desc = pango_font_description_copy(desc);
    laid.text = utf8;
    laid.from = underlineFrom;
    laid.to = underlineTo;
    laid.underline = underline;
    laid.strikeOut = strikeOut;
    laid.valid = true;
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
    PangoAttrList* attrs = pango_attr_list_new();
    // An attribute without indices covers the whole text; the one for a single letter below gets
    // its own range.
    if (font.lf.lfUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.lf.lfStrikeOut) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    if (underlineFrom >= 0) {
        PangoAttribute* a = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        // Pango counts in UTF-8 bytes, so the caller passes byte offsets, with the end lying just
        // past the letter.
        a->start_index = guint(underlineFrom);
        a->end_index = guint(underlineTo);
        pango_attr_list_insert(attrs, a);
    }
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list, so the one made here is given up.
    pango_attr_list_unref(attrs);
    return layout;
}

int WidthOf(Font& font, const std::wstring& text) {
    if (text.empty()) return 0;
    std::lock_guard<std::recursive_mutex> g(Text().lock);
    PangoLayout* l = Layout(font, CString(text).ToUtf8());
    PangoRectangle logical;
    pango_layout_get_extents(l, nullptr, &logical);
    // Pango measures in 1024ths of a pixel: a logical width of 51712 is 50.5 and is returned as
    // 51.
    return int(RoundHalf(double(logical.width) / PANGO_SCALE));
}

// Draws one line with its cell's top-left at (x, y) in logical units, turned
// by the font's escapement about that point.
// width is the line's WidthOf, which the callers know already.
void ShowLine(DC& dc, Font& font, const std::wstring& text, int width, double x, double y, int underlineChar, const RECT* clipRect) {
    const FontMetrics& m = MetricsOf(font);
    std::string utf8 = CString(text).ToUtf8();
    int uFrom = -1, uTo = -1;
    if (underlineChar >= 0 && underlineChar < int(text.size())) {
        // Turns the character index into a byte range by encoding the text before it. In "Öffnen"
        // with index 1, the Ö takes two bytes, so the range is 2 to 3.
        uFrom = int(CString(text.substr(0, size_t(underlineChar))).ToUtf8().size());
        uTo = uFrom + int(CString(text.substr(size_t(underlineChar), 1)).ToUtf8().size());
    }
    // The pixels this can touch, for the alpha upkeep of blending.
    double cx[4] = {x, x + width, x + width, x}, cy[4] = {y, y, y + m.tm.tmHeight, y + m.tm.tmHeight};
    // lfEscapement is in tenths of a degree, counter-clockwise: 900 is a quarter turn, and the
    // text then runs upwards from (x, y).
    const double angle = font.lf.lfEscapement / 10.0 * M_PI / 180.0;
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < 4; ++i) {
        double px = cx[i] - x, py = cy[i] - y;
        // The y axis points down, hence the sign of the sine. At 90 degrees the corner (width, 0)
        // lands at (x, y - width).
        const double rx = x + px * std::cos(angle) + py * std::sin(angle), ry = y - px * std::sin(angle) + py * std::cos(angle);
        double tx = rx, ty = ry;
        dc.ToTarget(tx, ty);
        // Two pixels are added on each side, since antialiasing and overhanging glyphs can reach
        // beyond the cell.
        box.left = std::min<int>(box.left, int(std::floor(tx)) - 2);
        box.top = std::min<int>(box.top, int(std::floor(ty)) - 2);
        box.right = std::max<int>(box.right, int(std::ceil(tx)) + 2);
        box.bottom = std::max<int>(box.bottom, int(std::ceil(ty)) + 2);
    }
    Canvas c(dc, true, &box);
    if (!c) return;
    cairo_matrix_t mat = dc.Matrix();
    cairo_set_matrix(c.cr, &mat);
    // The clip is set before the translation and rotation, so it stays upright in logical units
    // while the text turns.
    if (clipRect) {
        cairo_rectangle(c.cr, clipRect->left, clipRect->top, clipRect->right - clipRect->left, clipRect->bottom - clipRect->top);
        cairo_clip(c.cr);
    }
    cairo_translate(c.cr, x, y);
    // Cairo's positive angles turn clockwise when y points down, so the angle is negated.
    if (font.lf.lfEscapement) cairo_rotate(c.cr, -angle);
    if (dc.st.bkMode == OPAQUE) {
        // The filled cell is drawn in the turned coordinates, so it follows the text.
        SetSourceColour(c.cr, dc.st.bkColour);
        cairo_rectangle(c.cr, 0, 0, width, m.tm.tmHeight);
        cairo_fill(c.cr);
    }
    SetSourceColour(c.cr, dc.st.textColour);
    std::lock_guard<std::recursive_mutex> g(Text().lock);
    PangoLayout* l = Layout(font, utf8, uFrom, uTo);
    // Pango puts the baseline at the current point, so the pen moves down by the ascent to keep y
    // at the top of the cell.
    cairo_move_to(c.cr, 0, m.tm.tmAscent);
    pango_cairo_show_layout_line(c.cr, pango_layout_get_line_readonly(l, 0));
}

}  // namespace

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
    auto dc = GetDC(hdc);
    if (!dc || !tm) return FALSE;
    *tm = MetricsOf(*FontOf(*dc)).tm;
    return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, const wchar_t* text, int count, SIZE* size) {
    auto dc = GetDC(hdc);
    if (!dc || !size || (!text && count > 0)) return FALSE;
    auto font = FontOf(*dc);
    // A negative count reads up to the terminator; otherwise exactly count characters are taken
    // and no terminator is needed. A null text passes only when no characters are asked for, and
    // measures as empty with the font's full height.
    const std::wstring s = text ? std::wstring(text, size_t(count < 0 ? wcslen(text) : size_t(count))) : std::wstring();
    *size = SIZE{WidthOf(*font, s), MetricsOf(*font).tm.tmHeight};
    return TRUE;
}

BOOL TextOut(HDC hdc, int x, int y, const wchar_t* text, int count) {
    auto dc = GetDC(hdc);
    if (!dc || (!text && count > 0)) return FALSE;
    auto font = FontOf(*dc);
    const std::wstring s = text ? std::wstring(text, size_t(count < 0 ? wcslen(text) : size_t(count))) : std::wstring();
    const TEXTMETRIC& tm = MetricsOf(*font).tm;
    const UINT align = dc->st.textAlign;
    double ox = 0, oy = 0;
    const int width = WidthOf(*font, s);
    // The centre flag contains the bit of the right flag, and the baseline flag that of the bottom
    // one. Each is therefore compared in full and tested before the simpler one.
    if ((align & TA_CENTER) == TA_CENTER) ox = -width / 2.0;
    else if (align & TA_RIGHT) ox = -width;
    if ((align & TA_BASELINE) == TA_BASELINE) oy = -tm.tmAscent;
    else if (align & TA_BOTTOM) oy = -tm.tmHeight;
    // The offsets turn with the text.
    const double angle = font->lf.lfEscapement / 10.0 * M_PI / 180.0;
    const double px = x + ox * std::cos(angle) + oy * std::sin(angle);
    const double py = y - ox * std::sin(angle) + oy * std::cos(angle);
    ShowLine(*dc, *font, s, width, px, py, -1, nullptr);
    return TRUE;
}

namespace {

struct PrefixedText {
    std::wstring text;
    int underline = -1;
};

// Removes the mnemonic marks: "Save && E&xit" becomes "Save & Exit" with underline 8, the x. With
// several marks the last one counts, and a single & at the very end is dropped.
PrefixedText StripPrefix(const std::wstring& s, bool noPrefix) {
    PrefixedText r;
    if (noPrefix) {
        r.text = s;
        return r;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&') {
            if (i + 1 < s.size() && s[i + 1] == L'&') {
                r.text += L'&';
                ++i;
            } else if (i + 1 < s.size()) {
                r.underline = int(r.text.size());
            }
            continue;
        }
        r.text += s[i];
    }
    return r;
}

// One line ready to draw. underline is an index into this line's own text, or -1, and width is
// kept so that ShowLine needn't measure again.
struct Line {
    std::wstring text;
    int underline = -1;
    int width = 0;
};

}  // namespace

// Works in stages: strip the prefixes, split into lines, shorten lines that are too wide, then
// either report the size or place and draw each line. It returns a height, or 0 when the arguments
// are refused.
int DrawText(HDC hdc, const wchar_t* text, int count, RECT* rect, UINT format) {
    auto dc = GetDC(hdc);
    if (!dc || !rect || (!text && count != 0)) return 0;
    auto font = FontOf(*dc);
    const TEXTMETRIC& tm = MetricsOf(*font).tm;
    std::wstring s = text ? std::wstring(text, size_t(count < 0 ? wcslen(text) : size_t(count))) : std::wstring();
    const PrefixedText pt = StripPrefix(s, (format & DT_NOPREFIX) != 0);
    const int boxWidth = rect->right - rect->left;

    // Split into lines: CR LF and LF break them unless single-line.
    std::vector<Line> lines;
    {
        std::vector<std::pair<std::wstring, int>> paragraphs;  // text, underline index
        std::wstring cur;
        int curU = -1;
        for (size_t i = 0; i < pt.text.size(); ++i) {
            const wchar_t ch = pt.text[i];
            // The mark's index refers to the whole text, so it is turned into one within the
            // current paragraph.
            if (int(i) == pt.underline) curU = int(cur.size());
            if (ch == L'\r' || ch == L'\n') {
                // In single-line mode the break characters are dropped without putting a space in
                // their place.
                if (format & DT_SINGLELINE) continue;
                if (ch == L'\r' && i + 1 < pt.text.size() && pt.text[i + 1] == L'\n') ++i;
                paragraphs.emplace_back(cur, curU);
                cur.clear();
                curU = -1;
                continue;
            }
            cur += ch;
        }
        // The last paragraph is added even when empty, so an empty text still counts as one line
        // high.
        paragraphs.emplace_back(cur, curU);
        for (auto& [para, u] : paragraphs) {
            if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
                lines.push_back(Line{para, u, WidthOf(*font, para)});
                continue;
            }
            // Greedy breaking at spaces; a word wider than the box stays on its own line.
            size_t start = 0;
            // Each round takes as many words as fit. If "aa bb" fits and "aa bb cc" doesn't,
            // lastFit ends at 5, the line is "aa bb", and the next round starts at 6, past the
            // space.
            while (start <= para.size()) {
                size_t end = start, lastFit = std::wstring::npos;
                while (true) {
                    size_t next = para.find(L' ', end);
                    if (next == std::wstring::npos) next = para.size();
                    std::wstring candidate = para.substr(start, next - start);
                    while (!candidate.empty() && candidate.back() == L' ') candidate.pop_back();
                    // The first piece is accepted even when too wide, as lastFit is still unset.
                    // Without that an overlong word would never be placed and the loop would make
                    // no progress.
                    if (WidthOf(*font, candidate) <= boxWidth || lastFit == std::wstring::npos) {
                        lastFit = next;
                        if (next >= para.size() || WidthOf(*font, candidate) > boxWidth) break;
                        end = next + 1;
                    } else {
                        break;
                    }
                }
                std::wstring piece = para.substr(start, lastFit - start);
                while (!piece.empty() && piece.back() == L' ') piece.pop_back();
                // The underline goes to the line that holds its letter, shifted to that line's
                // start; other lines get -1.
                const int lu = u >= int(start) && u < int(lastFit) ? u - int(start) : -1;
                lines.push_back(Line{piece, lu, WidthOf(*font, piece)});
                if (lastFit >= para.size()) break;
                start = lastFit;
                while (start < para.size() && para[start] == L' ') ++start;
                // Spaces at the end of a paragraph are swallowed and don't produce an empty line.
                if (start >= para.size()) break;
            }
        }
    }
    if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        // Every line that is too wide is shortened, not just the last. If not even the dots fit,
        // they are kept alone and may exceed the box.
        for (Line& l : lines) {
            if (l.width <= boxWidth) continue;
            std::wstring t = l.text;
            while (!t.empty() && WidthOf(*font, t + L"...") > boxWidth) t.pop_back();
            l.text = t + L"...";
            l.width = WidthOf(*font, l.text);
            // The marked letter has been cut off, so nothing may be underlined among the dots.
            if (l.underline >= int(t.size())) l.underline = -1;
        }
    }
    const int lineHeight = tm.tmHeight;
    const int textHeight = lineHeight * int(lines.size());
    int maxWidth = 0;
    for (const Line& l : lines) maxWidth = std::max(maxWidth, l.width);

    // Measuring stops here: the rectangle's right and bottom edges are moved to fit the lines, and
    // nothing is drawn.
    if (format & DT_CALCRECT) {
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            rect->right = rect->left + maxWidth;
        } else {
            rect->right = rect->left + maxWidth;
        }
        rect->bottom = rect->top + textHeight;
        return textHeight;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        // Vertical placement applies to single lines only. With top 10, bottom 40 and a line of
        // 14, y becomes 10 + (30 - 14) / 2 = 18.
        if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
    }
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : rect;
    const int startY = y;
    for (const Line& l : lines) {
        int x = rect->left;
        if (format & DT_CENTER) x = rect->left + (boxWidth - l.width) / 2;
        else if (format & DT_RIGHT) x = rect->right - l.width;
        // Empty lines draw nothing but still take up their height below.
        if (!l.text.empty()) ShowLine(*dc, *font, l.text, l.width, x, y, (format & DT_HIDEPREFIX) ? -1 : l.underline, clip);
        y += lineHeight;
    }
    // With vertical placement the height counts from the top of the rectangle to the bottom of the
    // text: in the case above, 18 + 14 - 10 = 22.
    if (format & (DT_VCENTER | DT_BOTTOM)) return startY + textHeight - rect->top;
    return textHeight;
}

// ---- fonts from memory ----

namespace {
// Carries no data; it exists to obtain a handle, whose value is the key into memoryFonts.
struct FontResource : Object {
    FontResource() : Object(Kind::FontResource) {}
};
}  // namespace

HANDLE AddFontMemResourceEx(const void* bytes, DWORD size, void*, DWORD* fonts) {
    // Set to 0 first, so that each failure below reports no fonts.
    if (fonts) *fonts = 0;
    if (!bytes || size == 0) return nullptr;
    TextSystem& ts = Text();
    std::lock_guard<std::recursive_mutex> g(ts.lock);
    FT_Face face = nullptr;
    // Opening the face proves that FreeType can read the bytes, and gives the family name. The
    // face is closed again before the bytes are copied, so the caller's buffer isn't needed after
    // the call.
    if (FT_New_Memory_Face(ts.ft, static_cast<const FT_Byte*>(bytes), FT_Long(size), 0, &face) != 0) return nullptr;
    const long faces = face->num_faces;
    std::vector<std::string> families;
    if (face->family_name) families.emplace_back(face->family_name);
    FT_Done_Face(face);
    // The bytes live in an anonymous memory file, so fontconfig, FreeType and
    // HarfBuzz open them by a path of this process alone.
    const int fd = memfd_create("halcyrin-font", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (DWORD done = 0; done < size;) {
        // write may take fewer bytes than offered, so the loop goes on from where it stopped.
        const ssize_t n = write(fd, p + done, size - done);
        if (n <= 0) {
            close(fd);
            return nullptr;
        }
        done += DWORD(n);
    }
    // Registered only after all bytes are written, so the failures above leave no handle or table
    // entry behind.
    HANDLE h = Register(std::make_shared<FontResource>());
    MemoryFont mf;
    mf.fd = fd;
    mf.path = "/proc/self/fd/" + std::to_string(fd);
    mf.families = families;
    ts.memoryFonts.emplace(reinterpret_cast<uintptr_t>(h), mf);
    // Maps the font's family to itself; without this entry MappedFamily would send the name to
    // kSans.
    for (const auto& fam : families) FaceMap()[Lower(CString(fam).GetString())] = fam;
    // Comes after the entry in memoryFonts, from which the new configuration takes the path.
    ts.BuildConfig();
    if (fonts) *fonts = DWORD(faces);
    return h;
}

BOOL RemoveFontMemResourceEx(HANDLE h) {
    TextSystem& ts = Text();
    std::lock_guard<std::recursive_mutex> g(ts.lock);
    auto it = ts.memoryFonts.find(reinterpret_cast<uintptr_t>(h));
    if (it == ts.memoryFonts.end()) return FALSE;
    for (const auto& fam : it->second.families) FaceMap().erase(Lower(CString(fam).GetString()));
    const int fd = it->second.fd;
    // The entry goes before the rebuild, so the new configuration no longer names the path. The
    // descriptor is closed only after that, as the old configuration still refers to it.
    ts.memoryFonts.erase(it);
    ts.BuildConfig();
    close(fd);
    Remove(h);
    return TRUE;
}
