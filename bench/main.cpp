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

namespace {

bool names(const std::string& measurement, const char* argument)
{
    return measurement.rfind(argument, 0) == 0 || std::string(argument).rfind(measurement, 0) == 0;
}

void printUsage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: kodb_bench [NAME...]\n"
                 "Runs the measurements whose names start with a NAME (all without one) and prints a row a figure,\n"
                 "'name value unit limit ok|short'. The limits are multiples of yardsticks measured in the same run:\n"
                 "SQLite inserting the same lines for times (taken next to each run of the drawing's figures), zlib\n"
                 "for the containers' speeds; scaling, window and references compare the library's own times.\n"
                 "The exit code is 1 when a row is short. The measurements:");
    for (const auto& entry : kodbbench::measurements())
        std::fprintf(to, " %s", entry.first.c_str());
    std::fprintf(to, "\n");
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kodbbench;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printUsage(stdout);
            return 0;
        }
        const bool known = std::any_of(kodbbench::measurements().begin(), kodbbench::measurements().end(),
                                       [&](const auto& entry) { return names(entry.first, argv[i]); });
        if (!known || argument.empty() || argument[0] == '-') {
            std::fprintf(stderr, "kodb_bench: no measurement is named '%s'\n", argv[i]);
            printUsage(stderr);
            return 2;
        }
    }
    int failures = 0;
    for (const auto& [name, measure] : measurements()) {
        const bool wanted =
            argc < 2 || std::any_of(argv + 1, argv + argc, [&](const char* argument) { return names(name, argument); });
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
