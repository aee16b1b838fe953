#pragma once
// The shared measure of the record-reading benchmarks: reading a stored file
// against zlib's raw inflate of the same plain body, timed in the same run and
// reported as the counter read_ratio.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "BenchTiming.h"

// read(stored) reads the whole file; the benchmark must use manual time.
template <class Read>
void ReadAgainstInflate(benchmark::State& state, const std::string& stored, const std::string& plain, Read read) {
    std::vector<uint8_t> deflated(compressBound(uLong(plain.size())));
    uLongf deflatedSize = uLongf(deflated.size());
    compress2(deflated.data(), &deflatedSize, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()),
              Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> inflated(plain.size());

    double readTime = 0, inflateTime = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto t0 = start;
        benchmark::DoNotOptimize(read(stored));
        readTime += Seconds(t0);

        t0 = std::chrono::steady_clock::now();
        uLongf inflatedSize = uLongf(inflated.size());
        uncompress(inflated.data(), &inflatedSize, deflated.data(), deflatedSize);
        inflateTime += Seconds(t0);
        benchmark::DoNotOptimize(inflated.data());
        state.SetIterationTime(Seconds(start));
    }
    state.counters["read_ratio"] = inflateTime > 0 ? readTime / inflateTime : 0;
}
