#include "harness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace kodbbench {

namespace {

std::map<std::string, Measurement>& measurements()
{
    static std::map<std::string, Measurement> all;
    return all;
}

} // namespace

bool addMeasurement(const std::string& name, Measurement measure)
{
    measurements()[name] = std::move(measure);
    return true;
}

double bestSeconds(const std::function<void()>& work, int runs)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        benchmark::ClobberMemory();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace kodbbench

int main(int argc, char** argv)
{
    using namespace kodbbench;
    int failures = 0;
    for (const auto& [name, measure] : measurements()) {
        const bool wanted = argc < 2 || std::any_of(argv + 1, argv + argc, [&](const char* prefix) {
                                return name.rfind(prefix, 0) == 0 || std::string(prefix).rfind(name, 0) == 0;
                            });
        if (!wanted)
            continue;
        for (const Row& row : measure()) {
            const bool ok = row.moreIsBetter ? row.value >= row.limit : row.value <= row.limit;
            failures += !ok;
            std::printf("%s %.3f %s %.3f %s\n", row.name.c_str(), row.value, row.unit.c_str(), row.limit,
                        ok ? "ok" : "short");
        }
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
