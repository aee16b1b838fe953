// Finding one part in a part block of 1024 records by the store's bisection
// (fetch, inflate, about log2(1024) record reads) against a sequential read of
// the same block up to the record, measured in the same run:
//   lookup_ratio: bisection / sequential read, both over the same fetched file

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/Part.h"
#include "catalog/ProductStore.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "platform/base/Settings.h"

namespace {

constexpr int kRecords = 1024;
constexpr int32_t kFirst = 0x200000;

// The cache server's folder with the block file, written once per process.
std::string MakeCache() {
    char pattern[] = "/tmp/halcyrin-bench-XXXXXX";
    const std::string root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/cache/part");
    CFileXML out(FXF_WRITE | FXF_FIXED_HEADER, FILE_TYPE_PART_BLOCK, CString(root + "/cache/part/part_2000xx.mod"));
    for (int i = 0; i < kRecords; ++i) {
        CPart part;
        part.m_nPartId = kFirst + i;
        part.m_strPartNumber.Format(L"KB-%05d", i);
        part.m_strLabel.Format(L"Block part %d", i);
        part.m_strDescription.Format(L"A part of the benchmark block, number %d, with a description of some length", i);
        part.m_fPartHeight = 0.044;
        part.Write(out);
    }
    out.Close();
    SetSettingOverride(L"DATA_ROOT", CString(root));
    const CString url = CString("file://" + root + "/cache");
    wcsncpy(theApp.m_szCacheUrl, url.GetString(), 255);
    theApp.m_internet.OpenSession();
    return root;
}

// Removed with everything in it when the process ends.
struct CCacheFolder {
    std::string root = MakeCache();
    ~CCacheFolder() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
};

const std::string& Cache() {
    static const CCacheFolder folder;
    return folder.root;
}

double Bisect(CProductSpecSet& store, const std::vector<int32_t>& ids) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t id : ids) {
        benchmark::DoNotOptimize(store.LoadPartFile(id, FILE_TYPE_PART_BLOCK, true));
        store.m_parts.RemoveAll();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Sequential(const std::vector<int32_t>& ids) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t id : ids) {
        CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_PART_BLOCK);
        theApp.LoadPartFile(L"part_2000xx.mod", file);
        CPart part;
        while (file.NextTag()) {
            if (!file.IsTag("PART")) continue;
            part.Reset();
            part.Read(file);
            if (part.m_nPartId == id) break;
        }
        benchmark::DoNotOptimize(part.m_nPartId);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PartLookup(benchmark::State& state) {
    Cache();
    CProductSpecSet store;
    std::vector<int32_t> ids;
    for (int i = 0; i < 16; ++i) ids.push_back(kFirst + (i * 613) % kRecords);
    double bisect = 0, sequential = 0;
    for (auto _ : state) {
        bisect += Bisect(store, ids);
        sequential += Sequential(ids);
    }
    state.counters["lookup_ratio"] = sequential > 0 ? bisect / sequential : 0;
}

BENCHMARK(BM_PartLookup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
