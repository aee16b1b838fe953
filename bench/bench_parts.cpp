// A part block of 1024 PART records read into catalog parts, against zlib's
// raw inflate of the same body, measured in the same run:
//   read_ratio: construction over the stored bytes, inflate and the PART reader
//               for every record, the parts released / raw inflate of the plain
//               body deflated
//   allocs_per_record: heap allocations of one read per record
// and, in a second case, a block of 10,240 records against one of 1,024, each
// fetched from a file cache and read as the catalog store reads a part file
// (download reader, file type check, inflate, the PART reader), into parts the
// caller keeps:
//   scale_ratio: the median read time at 10,240 records / at 1,024
//   release_ratio: the same for deleting the parts read, timed on its own
//   allocs_per_record: heap allocations per record of one read of 10,240
// The catalog keeps every part it reads, so a read places its parts in memory
// new to the process: the parts of a read are deleted after it, outside its
// time, and the freed memory given back before the next read, so that neither
// size reads into pages the other left behind.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "BenchTiming.h"
#include "ReadAgainstInflate.h"
#include "catalog/Part.h"
#include "control/HalcyrinApp.h"
#include "foundation/FileXML.h"
#include "platform/base/Array.h"
#include "platform/base/Settings.h"

namespace {

std::string WriteParts(size_t count, uint32_t flags) {
    CFileXML out(FXF_WRITE | FXF_FIXED_HEADER | flags, FILE_TYPE_PART_BLOCK);
    for (size_t i = 0; i < count; ++i) {
        CPart part;
        part.m_nPartId = int32_t(0x200000 + i);
        part.m_nProductTypeId = int32_t(i % 40);
        part.m_strPartNumber.Format(L"ES-%05d-AC", int(i));
        part.m_strDescription.Format(L"Edge switch %d ports, dual power, rack ears included", int(24 + i % 24));
        part.m_nManufacturerId = 1;
        part.m_dwPartFlags = (i % 8 == 0) ? 0x40u : (i % 8 == 1 ? 0x80u : 0u);
        part.m_fPartHeight = 0.044;
        part.m_fWeightShip = 4.5 + double(i % 10);
        part.m_strConsump = L"45 W";
        if (part.m_dwPartFlags & 0x40)
            for (int m = 0; m < 3; ++m) {
                auto* member = new CPartMember;
                member->m_nPartId = int32_t(0x200000 + m);
                member->m_nQuantity = m + 1;
                part.m_members.Add(member);
            }
        if (part.m_dwPartFlags & 0x80) {
            auto* data = new CWifiData;
            data->m_nDataId = 1;
            data->m_specs = {{3, 7}, {5, 9}};
            part.m_wifiData.Add(data);
        }
        auto* tag = new CTagVal;
        tag->m_nTagId = 7;
        tag->m_strValue = L"2.5";
        part.m_tagValues.Add(tag);
        part.Write(out);
    }
    out.Close();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.GetFinalLength());
}

void ReadRecords(CFileXML& in, CTypedPtrArray<CPart>& parts) {
    while (in.NextTag()) {
        if (!in.IsTag("PART")) continue;
        auto* part = new CPart;
        parts.Add(part);
        part->Read(in);
    }
}

size_t ReadParts(const std::string& stored) {
    CFileXML in(FXF_READ | FXF_QUIET, FILE_TYPE_PART_BLOCK, stored.data(), stored.size());
    CTypedPtrArray<CPart> parts;
    ReadRecords(in, parts);
    return size_t(parts.GetSize());
}

void BM_PartBlockAgainstZlib(benchmark::State& state) {
    const size_t count = size_t(state.range(0));
    const std::string stored = WriteParts(count, 0);
    const std::string plain = WriteParts(count, FXF_NO_COMPRESS);
    if (ReadParts(stored) != count) {
        state.SkipWithError("the part block does not read back");
        return;
    }
    ReadAgainstInflate(state, stored, plain, [](const std::string& file) { return ReadParts(file); });
    state.counters["body_bytes"] = double(plain.size());
    const uint64_t before = bench_alloc::Count();
    ReadParts(stored);
    state.counters["allocs_per_record"] = double(bench_alloc::Count() - before) / double(count);
}

// The cache server's folder with the two blocks, written once per process and
// removed with everything in it when the process ends.
struct CCacheFolder {
    std::string root;
    CCacheFolder() {
        char pattern[] = "/tmp/halcyrin-bench-XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/cache/part");
        for (size_t count : {size_t(1024), size_t(10240)}) {
            const std::string body = WriteParts(count, 0);
            std::FILE* file = std::fopen((root + "/cache/part/" + BlockName(count)).c_str(), "wb");
            if (file == nullptr) continue;
            std::fwrite(body.data(), 1, body.size(), file);
            std::fclose(file);
        }
        SetSettingOverride(L"DATA_ROOT", CString(root));
        const CString url = CString("file://" + root + "/cache");
        wcsncpy(theApp.m_szCacheUrl, url.GetString(), 255);
        theApp.m_internet.OpenSession();
    }
    ~CCacheFolder() {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
    static std::string BlockName(size_t count) { return "part_" + std::to_string(count) + "xx.mod"; }
};

// One block read as the catalog store reads a part file, every record kept.
size_t FetchParts(size_t count, CTypedPtrArray<CPart>& parts) {
    CFileXML file(FXF_READ | FXF_NO_BUFFER, FILE_TYPE_PART_BLOCK);
    theApp.LoadPartFile(CString(CCacheFolder::BlockName(count)), file);
    if (!file.CheckFileType(FILE_TYPE_PART_BLOCK, false, true)) return 0;
    ReadRecords(file, parts);
    file.Close();
    return size_t(parts.GetSize());
}

struct ReadTimes {
    double read = 0, release = 0;
};

ReadTimes TimedFetch(size_t count) {
    ReadTimes times;
    CTypedPtrArray<CPart> parts;
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(FetchParts(count, parts));
    times.read = Seconds(t0);
    t0 = std::chrono::steady_clock::now();
    parts.RemoveAll();
    times.release = Seconds(t0);
    malloc_trim(0);
    return times;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median read and release times of that many reads of one block.
ReadTimes MedianFetch(size_t count, int reads) {
    std::vector<double> readTimes, releaseTimes;
    for (int r = 0; r < reads; ++r) {
        const ReadTimes times = TimedFetch(count);
        readTimes.push_back(times.read);
        releaseTimes.push_back(times.release);
    }
    return {Median(readTimes), Median(releaseTimes)};
}

void BM_PartBlockScale(benchmark::State& state) {
    static const CCacheFolder cache;
    {
        CTypedPtrArray<CPart> smallParts, largeParts;
        if (FetchParts(1024, smallParts) != 1024 || FetchParts(10240, largeParts) != 10240) {
            state.SkipWithError("the part blocks do not read back");
            return;
        }
    }
    ReadTimes small, large;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Interleaved, so that a change of the machine's load falls on both sides.
        std::vector<double> ratios, releaseRatios;
        for (int round = 0; round < 5; ++round) {
            small = MedianFetch(1024, 11);
            large = MedianFetch(10240, 3);
            ratios.push_back(large.read / small.read);
            releaseRatios.push_back(large.release / small.release);
        }
        state.counters["scale_ratio"] = Median(ratios);
        state.counters["release_ratio"] = Median(releaseRatios);
        state.SetIterationTime(Seconds(start));
    }
    state.counters["read_1024_ms"] = 1e3 * small.read;
    state.counters["read_10240_ms"] = 1e3 * large.read;
    state.counters["release_1024_ms"] = 1e3 * small.release;
    state.counters["release_10240_ms"] = 1e3 * large.release;
    CTypedPtrArray<CPart> parts;
    const uint64_t before = bench_alloc::Count();
    FetchParts(10240, parts);
    state.counters["allocs_per_record"] = double(bench_alloc::Count() - before) / 10240.0;
}

}  // namespace

BENCHMARK(BM_PartBlockAgainstZlib)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartBlockScale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
