// Text through the drawing layer against Pango itself, in one run:
//   drawtext_ratio: DrawText of 10,000 single-line cells / Pango laying out and
//                   showing the same texts on the same surface
//   extent_ratio:   GetTextExtent of 100,000 words / pango_layout_get_pixel_extents
// The reference uses the font file the face map picks, with the same options
// (hinting off, grey antialiasing, unrounded glyph positions).
// Targets (release build): drawtext_ratio <= 1.3, extent_ratio <= 1.2.

#include <benchmark/benchmark.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchTiming.h"
#include "platform/draw/DC.h"

namespace {

// 800 / 160 = 5 cells in a row and 600 / 15 = 40 rows make 200 cells, so 10,000 texts go over the
// surface 50 times.
constexpr int kWidth = 800, kHeight = 600;
constexpr int kCellW = 160, kCellH = 15;

// Words and cell texts of a catalog's sort: part numbers, labels, quantities.
std::vector<std::wstring> MakeTexts(int n, bool words) {
    // The 12 entries match the % 12 below; both must change together.
    static const wchar_t* const kParts[] = {L"Switch", L"Port", L"Module", L"Chassis", L"Uplink", L"Power", L"Fan", L"Licence",
                                            L"Gigabit", L"Optic", L"Rack", L"Cable"};
    std::vector<std::wstring> out;
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        std::wstring s = kParts[i % 12];
        // For i = 13 this gives "Port Rack 1013-13". The 10,000 cell texts are all different, as
        // the number and its suffix repeat together only after 18,000.
        if (!words) s += L" " + std::wstring(kParts[(i * 7 + 3) % 12]) + L" " + std::to_wstring(1000 + i % 9000) + L"-" + std::to_wstring(i % 48);
        else s += std::to_wstring(i % 100);
        out.push_back(std::move(s));
    }
    return out;
}

// Called before the timed loop, so the conversion is not charged to Pango.
std::string Utf8(const std::wstring& s) { return std::string(CString(s.c_str()).ToUtf8()); }

// Pango over only Liberation Sans, as the drawing layer sets itself up.
struct Reference {
    Reference() {
        // The system configuration serves only to find the font file. The map then gets a
        // configuration of its own holding just that file, so no other font can be picked as a
        // fallback.
        FcConfig* system = FcInitLoadConfigAndFonts();
        FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans:style=Regular"));
        // Both substitutions have to come before FcFontMatch, which expects a completed pattern.
        FcConfigSubstitute(system, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult r;
        FcPattern* match = FcFontMatch(system, pat, &r);
        FcChar8* file = nullptr;
        config = FcConfigCreate();
        // The file name belongs to match, so it is used before match is destroyed. If nothing was
        // found, the configuration stays without fonts.
        if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) FcConfigAppFontAddFile(config, file);
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pat);
        FcConfigDestroy(system);
        // The FreeType kind is asked for because its map is a PangoFcFontMap, which the cast on
        // the next line relies on.
        map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
        context = pango_font_map_create_context(map);
        cairo_font_options_t* o = cairo_font_options_create();
        cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, o);
        cairo_font_options_destroy(o);
        pango_context_set_round_glyph_positions(context, FALSE);
        layout = pango_layout_new(context);
        pango_layout_set_single_paragraph_mode(layout, TRUE);
        desc = pango_font_description_from_string("Liberation Sans");
        // An absolute size is in device units, so this is 11 pixels whatever the resolution, the
        // same em height as the -11 given to CreateFont.
        pango_font_description_set_absolute_size(desc, 11 * PANGO_SCALE);
        pango_layout_set_font_description(layout, desc);
    }
    ~Reference() {
        pango_font_description_free(desc);
        g_object_unref(layout);
        g_object_unref(context);
        g_object_unref(map);
        FcConfigDestroy(config);
    }
    FcConfig* config = nullptr;
    PangoFontMap* map = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    PangoFontDescription* desc = nullptr;
};

// The surface both draw on: a top-down 32-bit DIB section selected into a memory DC.
struct Surface {
    Surface() {
        dc.CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        // The negative height puts the top row first in memory, the row order that cairo uses, so
        // both libraries address the same pixels alike.
        bi.bmiHeader = BITMAPINFOHEADER{40, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap.Attach(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
        old = dc.SelectObject(&bitmap);
        font.CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Sans Serif");
        oldFont = dc.SelectObject(&font);
        // Only glyphs are drawn and no cell background is filled, as in the Pango pass.
        dc.SetBkMode(TRANSPARENT);
        // Cairo draws straight into the DIB's memory and does not own it. At 32 bits a pixel the
        // DIB rows need no padding, so the stride is 800 * 4 = 3,200 bytes.
        cairo = cairo_image_surface_create_for_data(static_cast<unsigned char*>(bits), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
        cr = cairo_create(cairo);
    }
    ~Surface() {
        // The cairo objects go first, while the bitmap still holds the pixels they point to.
        cairo_destroy(cr);
        cairo_surface_destroy(cairo);
        // The members are destroyed in reverse order, font and bitmap before dc, so both must be
        // out of the DC by then.
        dc.SelectObject(oldFont);
        dc.SelectObject(old);
    }
    CDC dc;
    CBitmap bitmap;
    CFont font;
    CBitmap* old = nullptr;
    CFont* oldFont = nullptr;
    void* bits = nullptr;
    cairo_surface_t* cairo = nullptr;
    cairo_t* cr = nullptr;
};

void BM_TextAgainstPango(benchmark::State& state) {
    const auto cells = MakeTexts(10000, false);
    const auto words = MakeTexts(100000, true);
    std::vector<CString> cellText, wordText;
    std::vector<std::string> cellUtf8, wordUtf8;
    // Both vectors are filled in step, so index i names the same text, and later the same cell, on
    // both sides.
    for (const auto& s : cells) cellText.emplace_back(s.c_str()), cellUtf8.push_back(Utf8(s));
    for (const auto& s : words) wordText.emplace_back(s.c_str()), wordUtf8.push_back(Utf8(s));
    Surface surface;
    Reference ref;
    const int perRow = kWidth / kCellW, rows = kHeight / kCellH;
    double drawTime = 0, pangoDrawTime = 0, extentTime = 0, pangoExtentTime = 0;
    long sink = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < cellText.size(); ++i) {
            const int cell = int(i % size_t(perRow * rows));
            // Text 207 falls on cell 7, which is column 2 and row 1: x from 320 to 480, y from 15
            // to 30.
            CRect r((cell % perRow) * kCellW, (cell / perRow) * kCellH, (cell % perRow + 1) * kCellW, (cell / perRow + 1) * kCellH);
            surface.dc.DrawText(cellText[i], &r, DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
        }
        drawTime += Seconds(t0);

        t0 = std::chrono::steady_clock::now();
        cairo_set_source_rgb(surface.cr, 0, 0, 0);
        for (size_t i = 0; i < cellUtf8.size(); ++i) {
            const int cell = int(i % size_t(perRow * rows));
            pango_layout_set_text(ref.layout, cellUtf8[i].data(), int(cellUtf8[i].size()));
            PangoRectangle logical;
            // The height is needed to centre the line by hand, as DT_VCENTER does for DrawText: a
            // 13 pixel line starts (15 - 13) / 2 = 1 pixel down.
            pango_layout_get_pixel_extents(ref.layout, nullptr, &logical);
            cairo_move_to(surface.cr, (cell % perRow) * kCellW, (cell / perRow) * kCellH + (kCellH - logical.height) / 2);
            pango_cairo_show_layout(surface.cr, ref.layout);
        }
        // Inside the timed part, so that drawing cairo may have put off is counted, and done
        // before the DC draws on the same memory again.
        cairo_surface_flush(surface.cairo);
        pangoDrawTime += Seconds(t0);

        t0 = std::chrono::steady_clock::now();
        for (const CString& w : wordText) sink += surface.dc.GetTextExtent(w).cx;
        extentTime += Seconds(t0);

        t0 = std::chrono::steady_clock::now();
        for (const std::string& w : wordUtf8) {
            // Setting the text drops the previous layout, so each word is laid out anew.
            pango_layout_set_text(ref.layout, w.data(), int(w.size()));
            PangoRectangle logical;
            pango_layout_get_pixel_extents(ref.layout, nullptr, &logical);
            sink += logical.width;
        }
        pangoExtentTime += Seconds(t0);
        // Covers all four passes. UseManualTime makes this the reported time, while the ratios
        // come from the separate sums.
        state.SetIterationTime(Seconds(start));
    }
    benchmark::DoNotOptimize(sink);
    const double n = double(state.iterations());
    state.counters["drawtext_ratio"] = drawTime / pangoDrawTime;
    state.counters["extent_ratio"] = extentTime / pangoExtentTime;
    state.counters["drawtext_ms"] = 1e3 * drawTime / n;
    state.counters["pango_draw_ms"] = 1e3 * pangoDrawTime / n;
    state.counters["extent_ms"] = 1e3 * extentTime / n;
    state.counters["pango_extent_ms"] = 1e3 * pangoExtentTime / n;
}

}  // namespace

BENCHMARK(BM_TextAgainstPango)->Iterations(5)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
