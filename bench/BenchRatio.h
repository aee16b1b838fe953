#pragma once
// A benchmark of one call against a reference call on the same data: the
// measured call runs in the benchmark loop, then both are timed in the same
// run and reported with their ratio.

#include <benchmark/benchmark.h>

#include "BenchTiming.h"

template <class M, class R>
void MeasureAgainst(benchmark::State& state, M&& measured, R&& reference, const char* measuredName,
                    const char* referenceName, const char* ratioName) {
    measured();  // first use
    reference();
    for (auto _ : state) {
        measured();
        benchmark::ClobberMemory();
    }
    constexpr int kCalls = 2000;
    const double measuredNs = NanosecondsPerCall(measured, kCalls);
    const double referenceNs = NanosecondsPerCall(reference, kCalls);
    benchmark::ClobberMemory();
    state.counters[measuredName] = measuredNs;
    state.counters[referenceName] = referenceNs;
    state.counters[ratioName] = measuredNs / referenceNs;
}
