// The report list against plain code doing the same work, in one run:
//   fill_paint_ratio: filling a report list with 5,000 rows of 6 columns and
//                     painting its first page / the same texts copied into a
//                     vector of rows and that page drawn with DrawText
//   sort_ratio:       SortItems over 10,000 rows / std::stable_sort of the
//                     same keys with the same comparison
// Each ratio compares the best of the rounds on either side; the *_ms counters
// are means. Targets (release build): both at most 2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "BenchTiming.h"
#include "platform/ui/AfxPaint.h"
#include "platform/ui/CtrlList.h"
#include "platform/ui/UiTest.h"

namespace {

// Builds, fills, paints and sorts report lists, and after each step does the same work with
// vectors, DrawText and std::stable_sort. MakeTexts supplies the cell texts for both sides, and
// Host is the parent window of the lists. Each round creates its lists anew, so no round starts
// with rows from the one before. The sums give the mean times, while the smallest time of each
// side gives the ratios.
constexpr int kRows = 5000, kColumns = 6, kSortRows = 10000;
// Six columns of 120 fill the width of 720 exactly, so each column is visible on the painted page.
constexpr int kWidth = 720, kHeight = 400, kColumnWidth = 120;

// The texts depend only on row and column, so each run uses the same ones. Row 1, column 2 takes
// word (7 + 2) % 8 = 1 and number (31 + 34) % 1000 = 65, giving "Port 65".
std::vector<std::vector<CString>> MakeTexts() {
    static const wchar_t* const kWords[] = {L"Switch", L"Port", L"Module", L"Chassis", L"Uplink", L"Power", L"Fan", L"Licence"};
    std::vector<std::vector<CString>> rows(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c)
            rows[size_t(r)].push_back(c == 0 ? FormatString(L"PN-%05d", r)
                                             : FormatString(L"%s %d", kWords[(r * 7 + c) % 8], (r * 31 + c * 17) % 1000));
    return rows;
}

// A visible popup 40 larger than the lists in both directions. It has to outlive the lists created
// in it, and its destructor destroys the window.
class Host : public CWnd {
public:
    Host() {
        CreateEx(0, AfxRegisterWndClass(0, nullptr, GetSysColorBrush(COLOR_WINDOW)), L"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 40,
                 kHeight + 40, nullptr, nullptr);
    }
    ~Host() override { DestroyWindow(); }
};

void BM_ListAgainstPlainCode(benchmark::State& state) {
    // Switched on for the whole run and off again in the last line, so an early return added
    // between them would have to switch it off too. The measurements themselves use steady_clock.
    UseVirtualClock(true);
    const auto texts = MakeTexts();
    Host host;
    // The reference draws on a memory surface of the list's size.
    CDC memory;
    // A new memory DC holds only a 1 by 1 monochrome bitmap, so a 32-bit bitmap of the list's size
    // is selected before drawing.
    memory.CreateCompatibleDC(nullptr);
    CBitmap bitmap;
    bitmap.CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    // The previous bitmap is kept so that it can be put back at the end: bitmap is destroyed
    // before memory, and a bitmap should not be deleted while a DC still has it selected.
    CBitmap* oldBitmap = memory.SelectObject(&bitmap);
    const HGDIOBJ oldFont = ::SelectObject(memory.m_hDC, GetStockObject(DEFAULT_GUI_FONT));
    memory.SetBkMode(TRANSPARENT);

    std::vector<int> keys(kSortRows);
    std::mt19937 random(7);
    // 10,000 keys from only 5,000 values must contain duplicates, so both sorts meet equal keys.
    // The fixed seed gives the same keys in each run.
    for (int& k : keys) k = int(random() % 5000);

    double fillTime = 0, refFillTime = 0, sortTime = 0, refSortTime = 0;
    double createTime = 0, rowsTime = 0, paintTime = 0, refPaintTime = 0;
    // The ratios compare each side's best round: a loaded machine slows single rounds.
    double bestFill = 1e9, bestRefFill = 1e9, bestSort = 1e9, bestRefSort = 1e9;
    // The reference lays its page out as the list does at scale 1.
    TEXTMETRIC tm{};
    GetTextMetrics(memory.m_hDC, &tm);
    // With a text height of 16, rows are 20 high and the header 22. Row tops then lie at 22 + 20 *
    // r, so rows 0 to 18 start above 400 and 19 rows are drawn, the last one cut off at the
    // bottom.
    const int rowHeight = int(tm.tmHeight) + 4, headerHeight = int(tm.tmHeight) + 6;
    {
        // Fonts and drawing set themselves up on first use; neither side pays that.
        CListCtrl warm;
        warm.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, kWidth, kHeight), &host, 3);
        warm.InsertColumn(0, L"Warm", LVCFMT_LEFT, kColumnWidth);
        warm.InsertItem(0, L"warm");
        warm.UpdateWindow();
        CRect warmRect(0, 0, kWidth, kHeight);
        memory.DrawText(CString(L"warm"), &warmRect, DT_SINGLELINE);
        warm.DestroyWindow();
    }
    // Collects a value from each piece of work and goes to DoNotOptimize after the loop, so the
    // compiler cannot drop the work as unused.
    long sink = 0;
    for (auto _ : state) {
        PumpMessages();  // what the last round left (paints of destroyed lists)
        const auto start = std::chrono::steady_clock::now();

        auto t0 = std::chrono::steady_clock::now();
        {
            CListCtrl list;
            list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, kWidth, kHeight), &host, 1);
            for (int c = 0; c < kColumns; ++c) list.InsertColumn(c, FormatString(L"Column %d", c), LVCFMT_LEFT, kColumnWidth);
            createTime += Seconds(t0);
            const auto t1 = std::chrono::steady_clock::now();
            for (int r = 0; r < kRows; ++r) {
                const int item = list.InsertItem(r, texts[size_t(r)][0]);
                // Column 0 was set by InsertItem, so only columns 1 to 5 are set here, at the
                // index that InsertItem returned.
                for (int c = 1; c < kColumns; ++c) list.SetItemText(item, c, texts[size_t(r)][size_t(c)]);
            }
            const auto t2 = std::chrono::steady_clock::now();
            rowsTime += Seconds(t1);
            // Forces the pending paint to happen now. Otherwise it would wait for the message loop
            // and fall outside the measured time.
            list.UpdateWindow();
            paintTime += Seconds(t2);
            sink += list.GetTopIndex() + list.GetCountPerPage();
            // Covers creation, rows and painting together; the list is destroyed after this
            // reading.
            const double took = Seconds(t0);
            fillTime += took;
            bestFill = std::min(bestFill, took);
            list.DestroyWindow();
        }

        t0 = std::chrono::steady_clock::now();
        {
            std::vector<std::vector<CString>> rows;
            rows.reserve(kRows);
            // Copies each row, as the list side also has to take in the texts before it can paint
            // them.
            for (const auto& row : texts) rows.push_back(row);
            const auto t1 = std::chrono::steady_clock::now();
            CRect all(0, 0, kWidth, kHeight);
            memory.FillSolidRect(&all, GetSysColor(COLOR_WINDOW));
            for (int c = 0; c < kColumns; ++c) {
                // Leaves 6 free on either side of the text: column 1 runs from 126 to 234.
                CRect cell(c * kColumnWidth + 6, 0, (c + 1) * kColumnWidth - 6, headerHeight);
                memory.DrawText(FormatString(L"Column %d", c), &cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
            }
            // Draws only rows whose top lies inside the page, including a last partial one. A row
            // is at least 4 high, so r stays below 100 and far within the 5,000 rows.
            for (int r = 0; headerHeight + r * rowHeight < kHeight; ++r)
                for (int c = 0; c < kColumns; ++c) {
                    CRect cell(c * kColumnWidth + 6, headerHeight + r * rowHeight, (c + 1) * kColumnWidth - 6,
                               headerHeight + (r + 1) * rowHeight);
                    memory.DrawText(rows[size_t(r)][size_t(c)], &cell, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
                }
            sink += long(rows.size());
            refPaintTime += Seconds(t1);
        }
        const double refTook = Seconds(t0);
        refFillTime += refTook;
        bestRefFill = std::min(bestRefFill, refTook);

        {
            CListCtrl list;
            // Created without WS_VISIBLE, so no painting mixes with the sort.
            list.Create(WS_CHILD | LVS_REPORT, CRect(0, 0, kWidth, kHeight), &host, 2);
            list.InsertColumn(0, L"Key", LVCFMT_LEFT, kColumnWidth);
            for (int r = 0; r < kSortRows; ++r) {
                list.InsertItem(r, L"");
                // The key is stored as item data, because that is what SortItems hands to the
                // comparison.
                list.SetItemData(r, DWORD_PTR(keys[size_t(r)]));
            }
            t0 = std::chrono::steady_clock::now();
            // Yields -1, 0 or 1 without a subtraction that could overflow: 3 against 5 gives 0 - 1
            // = -1. The clock starts just before this call, so filling the list is not counted.
            list.SortItems([](LPARAM a, LPARAM b, LPARAM) { return (a > b) - (a < b); }, 0);
            const double sorted = Seconds(t0);
            sortTime += sorted;
            bestSort = std::min(bestSort, sorted);
            sink += long(list.GetItemData(0));
            list.DestroyWindow();
        }
        {
            // Sorts a fresh copy in each round, since sorting keys itself would hand later rounds
            // an already ordered input. The copy is made before the clock starts.
            std::vector<int> copy = keys;
            t0 = std::chrono::steady_clock::now();
            std::stable_sort(copy.begin(), copy.end(), [](int a, int b) { return a < b; });
            const double refSorted = Seconds(t0);
            refSortTime += refSorted;
            bestRefSort = std::min(bestRefSort, refSorted);
            sink += copy.front();
        }
        // The whole round, including the list set-up and destruction that no ratio counts.
        state.SetIterationTime(Seconds(start));
    }
    benchmark::DoNotOptimize(sink);
    ::SelectObject(memory.m_hDC, oldFont);
    memory.SelectObject(oldBitmap);
    const double n = double(state.iterations());
    state.counters["fill_paint_ratio"] = bestFill / bestRefFill;
    state.counters["sort_ratio"] = bestSort / bestRefSort;
    state.counters["fill_paint_ms"] = 1e3 * fillTime / n;
    state.counters["ref_fill_paint_ms"] = 1e3 * refFillTime / n;
    state.counters["create_ms"] = 1e3 * createTime / n;
    state.counters["rows_ms"] = 1e3 * rowsTime / n;
    state.counters["paint_ms"] = 1e3 * paintTime / n;
    state.counters["ref_paint_ms"] = 1e3 * refPaintTime / n;
    state.counters["sort_ms"] = 1e3 * sortTime / n;
    state.counters["ref_sort_ms"] = 1e3 * refSortTime / n;
    UseVirtualClock(false);
}

}  // namespace

BENCHMARK(BM_ListAgainstPlainCode)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK_MAIN();
