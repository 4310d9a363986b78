#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

namespace kodbbench {

/// One measured figure and the figure it must reach: at least the limit when more is better, at most it otherwise.
struct Row
{
    std::string name;
    double value = 0;
    std::string unit;
    double limit = 0;
    bool moreIsBetter = true;
};

/// A group of rows measured together, so that its yardsticks are taken in the same run.
using Measurement = std::function<std::vector<Row>()>;

/// Registers a measurement under a name; ./run bench NAME runs the measurements whose names start with NAME.
bool addMeasurement(const std::string& name, Measurement measure);

/// Stops the benchmark when a step that must succeed has failed: its figures would mean nothing.
inline void check(bool ok, std::source_location where = std::source_location::current())
{
    if (!ok) {
        std::fprintf(stderr, "bench: a step failed at %s:%u\n", where.file_name(), static_cast<unsigned>(where.line()));
        std::abort();
    }
}

/// Seconds that a call takes, the best of a few runs.
double bestSeconds(const std::function<void()>& work, int runs = 3);

} // namespace kodbbench
