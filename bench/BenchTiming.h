#pragma once
// The clocks of the benchmarks that measure against a reference in the same run.

#include <chrono>

// Seconds since the given moment of the steady clock.
inline double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The mean time of one call of f over the given number of calls.
template <class F>
double NanosecondsPerCall(F&& f, int calls) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count() / calls;
}
