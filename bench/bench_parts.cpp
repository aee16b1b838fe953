// A part block of 1024 PART records read into catalog parts, against zlib's
// raw inflate of the same body, measured in the same run:
//   read_ratio: construction over the stored bytes, inflate and the PART reader
//               for every record / raw inflate of the plain body deflated
//   allocs_per_record: heap allocations of one read per record
// and, in a second case, the read of 10,240 records against 1,024:
//   scale_ratio: the median read time at 10,240 records / at 1,024

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/Array.h"
#include "catalog/Part.h"
#include "foundation/FileXML.h"
#include "AllocationCount.h"
#include "BenchTiming.h"
#include "ReadAgainstInflate.h"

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

size_t ReadParts(const std::string& stored) {
    CFileXML in(FXF_READ | FXF_QUIET, FILE_TYPE_PART_BLOCK, stored.data(), stored.size());
    CTypedPtrArray<CPart> parts;
    while (in.NextTag()) {
        if (!in.IsTag("PART")) continue;
        auto* part = new CPart;
        parts.Add(part);
        part->Read(in);
    }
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

double MedianReadTime(const std::string& stored, int rounds) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ReadParts(stored));
        times.push_back(Seconds(t0));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_PartBlockScale(benchmark::State& state) {
    const std::string small = WriteParts(1024, 0);
    const std::string large = WriteParts(10240, 0);
    if (ReadParts(small) != 1024 || ReadParts(large) != 10240) {
        state.SkipWithError("the part block does not read back");
        return;
    }
    double smallTime = 0, largeTime = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Interleaved, so that a change of the machine's load falls on both sides.
        std::vector<double> ratios;
        for (int round = 0; round < 5; ++round) {
            smallTime = MedianReadTime(small, 11);
            largeTime = MedianReadTime(large, 3);
            ratios.push_back(largeTime / smallTime);
        }
        std::sort(ratios.begin(), ratios.end());
        state.counters["scale_ratio"] = ratios[ratios.size() / 2];
        state.SetIterationTime(Seconds(start));
    }
    state.counters["read_1024_ms"] = 1e3 * smallTime;
    state.counters["read_10240_ms"] = 1e3 * largeTime;
}

}  // namespace

BENCHMARK(BM_PartBlockAgainstZlib)->Arg(1024)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartBlockScale)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
