// A generated project of 2,000 items (a product of 12 properties and 8 ports)
// saved to a file and opened again through the document, against zlib on the
// same body, measured in the same run:
//   save_ratio: SaveToFile (write, deflate, replace the file) / raw deflate of the plain body
//   open_ratio: OpenFile (read, inflate, the records, the re-application) / raw inflate
//   allocs_per_item: heap allocations of one OpenFile per item
// and, in a second case, OpenFile of 20,000 items against 2,000:
//   scale_ratio: the median OpenFile time at 20,000 items / at 2,000

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/MessageBox.h"
#include "catalog/ProductStore.h"
#include "control/Deployment.h"
#include "control/HalcyrinApp.h"
#include "control/User.h"
#include "foundation/FileXML.h"
#include "project/Equipment.h"
#include "project/Site.h"
#include "project/SiteDesignSet.h"
#include "project/VoklaDoc.h"
#include "AllocationCount.h"
#include "BenchText.h"
#include "BenchTiming.h"
#include "tests/catalog/ProductFileUtil.h"

namespace {

// Times saving and opening a generated project through a real document and a file in a temporary
// folder. A Session sets up the catalog, user, deployment and document, points theApp at them,
// fills the first site with items and undoes it all in its destructor. The first benchmark saves
// and reopens one session's project in each pass, with zlib calls in between; the second opens
// projects of two sizes, each in its own session. Since theApp is shared, only one Session may
// live at a time. Both benchmarks replace the message box handler and count a box as a failure.
constexpr int kItems = 2000;
constexpr int kScaledItems = 20000;
constexpr int32_t kProductId = 2097153;

// Each property defaults to code 1, the first of its four options. The one ID serves as both
// product and part ID.
std::string ProductBody() {
    std::string body = "<PRODUCT>\n";
    Element(body, "PRODUCTID", kProductId);
    Element(body, "MODELVER", 1);
    Element(body, "LABEL", "Access switch");
    body += "<PART>\n";
    Element(body, "PARTID", kProductId);
    Element(body, "PARTNUMBER", "AS-24");
    body += "</PART>\n</PRODUCT>\n";
    for (int p = 1; p <= 12; ++p) {
        body += "<PROPERTY>\n";
        Element(body, "PRODUCTID", kProductId);
        Element(body, "MODELVER", 1);
        Element(body, "PROPERTYID", p);
        Element(body, "LABEL", "Property " + std::to_string(p));
        Element(body, "DATATYPE", 1);
        Element(body, "CODEDEF", 1);
        for (int o = 1; o <= 4; ++o) {
            body += "<OPTION>\n";
            Element(body, "OPTIONID", o);
            Element(body, "LABEL", "Option " + std::to_string(o));
            body += "</OPTION>\n";
        }
        body += "</PROPERTY>\n";
    }
    for (int n = 1; n <= 8; ++n) {
        body += "<PORT>\n";
        Element(body, "PRODUCTID", kProductId);
        Element(body, "PORTID", n);
        Element(body, "TYPEID", 1);
        Element(body, "LABEL", "Gi1/0/" + std::to_string(n));
        body += "</PORT>\n";
    }
    return body;
}

// The catalog, the user and the document of one run.
struct Session {
    // Members are destroyed in reverse order, so the document goes before the catalog that its
    // items' models come from.
    CProductSpecSet store;
    CUser user;
    CDeployment deployment;
    CVoklaDoc doc;
    std::string path;

    explicit Session(int items) {
        // theApp gets its pointers before the products are added and the project is made, and
        // NewProject has to run before the first site can be used.
        theApp.m_nClientId = 1;
        theApp.m_pProductSpecSet = &store;
        theApp.m_pUser = &user;
        theApp.m_pDeployment = &deployment;
        theApp.m_pDoc = &doc;
        productfile::AddProducts(store, ProductBody(), kProductId, L"AS-24");
        doc.NewProject();
        CSiteDesignSet* set = doc.m_sites[0]->m_pDesignSet;
        CProduct* model = store.GetProduct(kProductId, 1);
        // If the catalog does not return the model, no item is made; ItemCount then falls short
        // and the callers report it.
        for (int i = 1; model && i <= items; ++i) {
            auto* item = new CEquipment(set, model, i, nullptr);
            item->m_nLabelNumber = i;
            set->m_equipment.Add(item);
        }
        // mkdtemp writes the folder name over the X's, so this must be a writable array. On
        // failure the path stays empty, which the callers check before they save.
        char folder[] = "/tmp/bench_project_file.XXXXXX";
        if (mkdtemp(folder)) path = std::string(folder) + "/project.qzf";
    }
    ~Session() {
        // The document is emptied while theApp still points at the catalog. The file is removed
        // before its folder, because a folder must be empty to be removed; the folder name is the
        // path up to its last slash. theApp is reset last, while the members it points to still
        // exist.
        doc.DeleteContents();
        std::remove(path.c_str());
        std::remove(path.substr(0, path.rfind('/')).c_str());
        theApp.ResetState();
    }
    // Counts the top-level items of the first site, and gives 0 when there is no site, so a
    // document left empty by a failed open is noticed.
    size_t ItemCount() const { return doc.m_sites.IsEmpty() ? 0 : size_t(doc.m_sites[0]->m_pDesignSet->m_equipment.GetSize()); }
    std::string PlainBody() {
        CFileXML out(FXF_WRITE | FXF_NO_PROLOG, FILE_TYPE_NONE);
        doc.WriteProject(out);
        out.Close();
        return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
    }
};

void BM_ProjectFileAgainstZlib(benchmark::State& state) {
    // Nothing in a run asks a question; a box would fail the run.
    int boxes = 0;
    std::string lastBox;
    // The handler answers OK at once, so a box cannot hold up the run, and keeps the last text for
    // the error output. It refers to local variables, so the previous handler must be put back
    // before this function returns.
    MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest& box) {
        ++boxes;
        lastBox = box.text.ToUtf8();
        return IDOK;
    });
    {
        // The inner block ends the session before the handler is restored, so a box shown during
        // clean-up does not reach the previous handler.
        Session session(kItems);
        if (session.ItemCount() != size_t(kItems) || session.path.empty()) {
            state.SkipWithError("the generated project is incomplete");
        } else {
            const std::string plain = session.PlainBody();
            // compressBound gives the largest size the output can take, so compress2 cannot run
            // out of room.
            std::vector<uint8_t> deflated(compressBound(uLong(plain.size())));
            std::vector<uint8_t> inflated(plain.size());
            double saveTime = 0, openTime = 0, deflateTime = 0, inflateTime = 0;
            uint64_t openAllocations = 0;
            for (auto _ : state) {
                const auto start = std::chrono::steady_clock::now();
                auto t0 = start;
                // OpenFile below replaces the document with what was saved here, so from the
                // second pass on the project being saved is one that has already been through the
                // file.
                const bool saved = session.doc.SaveToFile(CString(session.path));
                saveTime += Seconds(t0);

                t0 = std::chrono::steady_clock::now();
                // zlib reads the capacity from this variable and writes the actual length back, so
                // it is set anew in each pass; uncompress then takes that length as its input
                // size.
                uLongf deflatedSize = uLongf(deflated.size());
                compress2(deflated.data(), &deflatedSize, reinterpret_cast<const Bytef*>(plain.data()),
                          uLong(plain.size()), Z_DEFAULT_COMPRESSION);
                deflateTime += Seconds(t0);

                // Read before the clock starts, and again after it stops, so that counting adds
                // nothing to the open time.
                const uint64_t allocationsBefore = bench_alloc::Count();
                t0 = std::chrono::steady_clock::now();
                const bool opened = session.doc.OpenFile(CString(session.path));
                openTime += Seconds(t0);
                openAllocations += bench_alloc::Count() - allocationsBefore;

                t0 = std::chrono::steady_clock::now();
                uLongf inflatedSize = uLongf(inflated.size());
                uncompress(inflated.data(), &inflatedSize, deflated.data(), deflatedSize);
                inflateTime += Seconds(t0);
                benchmark::DoNotOptimize(inflated.data());
                // Covers all four steps, so it governs how many passes are run; the ratios come
                // from the separate sums.
                state.SetIterationTime(Seconds(start));
                // A short or failed open would look fast, so one bad pass ends the run.
                // SkipWithError does not leave the loop by itself, hence the break.
                if (!saved || !opened || session.ItemCount() != size_t(kItems) || boxes != 0) {
                    std::fprintf(stderr, "saved %d, opened %d, %zu items, %d boxes (last: %s)\n", int(saved),
                                 int(opened), session.ItemCount(), boxes, lastBox.c_str());
                    state.SkipWithError("the project did not come back whole");
                    break;
                }
            }
            state.counters["save_ratio"] = deflateTime > 0 ? saveTime / deflateTime : 0;
            state.counters["open_ratio"] = inflateTime > 0 ? openTime / inflateTime : 0;
            state.counters["body_MB"] = double(plain.size()) / 1e6;
            // An average per pass and per item: 600,000 allocations over 3 passes of 2,000 items
            // give 100. The lower bound of 1 prevents a division by zero.
            state.counters["allocs_per_item"] =
                double(openAllocations) / double(std::max<int64_t>(1, state.iterations())) / kItems;
        }
    }
    SetMessageBoxHandler(previous);
}

// The median time of the given number of OpenFile calls of a saved project of that size; 0 when it does not come back.
double MedianOpenTime(int items, int rounds) {
    Session session(items);
    // The conditions run in order, so the project is saved once, and only if it was built whole
    // and has a path. Saving is not timed.
    if (session.ItemCount() != size_t(items) || session.path.empty() || !session.doc.SaveToFile(CString(session.path)))
        return 0;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool opened = session.doc.OpenFile(CString(session.path));
        times.push_back(Seconds(t0));
        if (!opened || session.ItemCount() != size_t(items)) return 0;
    }
    std::sort(times.begin(), times.end());
    // For 5 rounds this is index 2, the third smallest. There must be at least one round, or the
    // list is empty.
    return times[times.size() / 2];
}

void BM_ProjectFileScale(benchmark::State& state) {
    int boxes = 0;
    MessageBoxHandler previous = SetMessageBoxHandler([&](const MessageBoxRequest&) {
        ++boxes;
        return IDOK;
    });
    double small = 0, large = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The first session is gone before the second is made, so the small project takes no part
        // in the large measurement.
        small = MedianOpenTime(kItems, 5);
        large = MedianOpenTime(kScaledItems, 5);
        state.SetIterationTime(Seconds(start));
    }
    SetMessageBoxHandler(previous);
    // MedianOpenTime returns 0 on failure, so this check also guards the division below.
    if (small <= 0 || large <= 0 || boxes != 0) {
        state.SkipWithError("a project did not come back whole");
        return;
    }
    // Time in proportion to the items would give 10: 20 ms and 200 ms, say. A higher value means
    // the cost per item grows with the project.
    state.counters["scale_ratio"] = large / small;
    state.counters["open_2000_ms"] = 1e3 * small;
    state.counters["open_20000_ms"] = 1e3 * large;
}

}  // namespace

BENCHMARK(BM_ProjectFileAgainstZlib)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
// One pass is enough, as each already builds two projects and opens each of them five times.
BENCHMARK(BM_ProjectFileScale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
