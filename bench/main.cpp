/*
 * Keeps the registries of measurements and fresh steps, times work, and runs the chosen
 * measurements from the command line. Other files fill the registries during static
 * initialisation, before main looks at them. A fresh step goes round through this same program:
 * secondsInFreshProcess starts it with a special first word, runFreshStepIfAsked recognises that
 * word in the child, and the seconds come back through a pipe.
 */
#include "harness.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

extern char** environ;

namespace kodbbench {

namespace {

// The map is made on the first call, so a registration works whichever file's static objects are
// initialised first. Being ordered, it also makes measurements run and be listed by name.
std::map<std::string, Measurement>& measurements()
{
    static std::map<std::string, Measurement> all;
    return all;
}

std::map<std::string, FreshStep>& freshSteps()
{
    static std::map<std::string, FreshStep> all;
    return all;
}

// The first word of a process started for a fresh step; a measurement's name never starts with a dash.
constexpr const char* kFreshStepWord = "--fresh-step";

} // namespace

bool addFreshStep(const std::string& name, FreshStep step)
{
    // A second step under the same name replaces the first. The constant result lets a caller
    // register by initialising a namespace-scope variable.
    freshSteps()[name] = std::move(step);
    return true;
}

std::vector<double> secondsInFreshProcess(const std::string& name, const std::vector<std::string>& words)
{
    // The child is the same program with the same registrations, so a name unknown here would fail
    // there too.
    check(freshSteps().count(name) == 1);
    // The link leads to the running executable, whatever the working directory or the name it was
    // started by.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {program, kFreshStepWord, name};
    arguments.insert(arguments.end(), words.begin(), words.end());
    // Points into the strings of arguments, which must therefore stay unchanged until the child
    // has been started.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn finds the end of the list by this null pointer.
    argv.push_back(nullptr);

    // The child writes its seconds, one run a line, into a pipe in place of its standard output.
    int ends[2] = {-1, -1};
    check(pipe(ends) == 0);
    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions) == 0);
    check(posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO) == 0);
    check(posix_spawn_file_actions_addclose(&actions, ends[0]) == 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the writing end has to be closed before reading; while it is open, the
    // loop below would never meet the end of the input.
    close(ends[1]);
    check(spawned == 0);
    std::FILE* from = fdopen(ends[0], "r");
    check(from != nullptr);
    std::vector<double> seconds;
    // Reads to the end before waiting for the child, so a child with much to write cannot block on
    // a full pipe while the parent waits for it.
    for (double value = 0; std::fscanf(from, "%lf", &value) == 1;)
        seconds.push_back(value);
    std::fclose(from);
    int status = 0;
    check(waitpid(child, &status, 0) == child);
    // A step that aborts in check ends by a signal and fails here, as does one that exits cleanly
    // without a figure.
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0 && !seconds.empty());
    return seconds;
}

bool runFreshStepIfAsked(int argc, char** argv, int& exitCode)
{
    // Needs the special word and a step name; whatever follows from the fourth argument on is
    // handed to the step.
    if (argc < 3 || std::string(argv[1]) != kFreshStepWord)
        return false;
    const auto found = freshSteps().find(argv[2]);
    check(found != freshSteps().end());
    const std::vector<double> seconds = found->second(std::vector<std::string>(argv + 3, argv + argc));
    for (const double value : seconds)
        std::printf("%.9f\n", value);
    // The output is buffered, so a failed write may show only at the flush; the exit code carries
    // it to the parent.
    exitCode = std::fflush(stdout) == 0 ? 0 : 1;
    return true;
}

bool addMeasurement(const std::string& name, Measurement measure)
{
    measurements()[name] = std::move(measure);
    return true;
}

// Keeps the least time, the one least disturbed by other load, on a clock that never runs
// backwards.
double bestSeconds(const std::function<void()>& work, int runs)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        // Makes the compiler treat memory as read and written here, so the stores of the work are
        // not optimised away.
        benchmark::ClobberMemory();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

} // namespace kodbbench

namespace {

// Matches a prefix either way round: "fil" selects "filers", and so does the row name
// "filers.encode_million_lines", which begins with the measurement's name.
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
    // Comes first because the loop below would reject the child's leading word for its dash.
    if (int exitCode = 0; runFreshStepIfAsked(argc, argv, exitCode))
        return exitCode;
    // Checks the arguments before measuring, so a mistyped name ends with code 2 at once and not
    // after a long run.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            printUsage(stdout);
            return 0;
        }
        const bool known = std::any_of(kodbbench::measurements().begin(), kodbbench::measurements().end(),
                                       [&](const auto& entry) { return names(entry.first, argv[i]); });
        // An empty argument has to be refused separately, since it is a prefix of every name.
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
        // Rows of a finished measurement appear at once even when the output goes to a file or a
        // pipe.
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
