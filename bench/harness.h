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

/// A step run in a process of its own, started for it: it is given the words passed to secondsInFreshProcess and
/// answers the seconds of each of its runs.
using FreshStep = std::function<std::vector<double>(const std::vector<std::string>&)>;

/// Registers a step that secondsInFreshProcess can run under a name.
bool addFreshStep(const std::string& name, FreshStep step);

/// Starts this program anew, runs the named step in it with the words given, and answers the seconds of each of
/// the step's runs: the first meets memory as a new process has it, as a user's program meets the library.
std::vector<double> secondsInFreshProcess(const std::string& name, const std::vector<std::string>& words);

/// Runs the step that a parent process asked for, when this process was started for one; answers whether it was.
bool runFreshStepIfAsked(int argc, char** argv, int& exitCode);

} // namespace kodbbench
