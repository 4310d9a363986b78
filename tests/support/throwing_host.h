#pragma once

#include <kodb/runtime/host/host_services.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kodb::test {

/// Counts the calls of a host's callbacks by name, and throws std::runtime_error from one call of one of them.
struct ArmedCalls
{
    std::map<std::string, int> counts;
    std::string armed;
    int armedAt = 0;

    void heard(const std::string& name)
    {
        const int count = ++counts[name];
        if (name == armed && count == armedAt)
            throw std::runtime_error(name);
    }
    void arm(const std::string& name, int at)
    {
        counts.clear();
        armed = name;
        armedAt = at;
    }
    void disarm() { armed.clear(); }
};

/// A progress meter whose every operation is counted, and may throw.
class ThrowingMeter : public KoDbHostApplicationProgressMeter
{
public:
    explicit ThrowingMeter(ArmedCalls& calls) : mCalls(calls) {}
    void start(const char16_t*) override { mCalls.heard("start"); }
    void stop() override { mCalls.heard("stop"); }
    void meterProgress() override { mCalls.heard("meterProgress"); }
    void setLimit(std::int32_t) override { mCalls.heard("setLimit"); }

private:
    ArmedCalls& mCalls;
};

/// A test host whose new progress meters are throwing ones.
class ThrowingMeterHost : public TestHost
{
public:
    ArmedCalls calls;
    KoDbHostApplicationProgressMeter* newProgressMeter() override { return new ThrowingMeter(calls); }
};

/// A test host whose file search is counted, and may throw.
class ThrowingFindHost : public TestHost
{
public:
    ArmedCalls calls;
    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                               KoDbDatabase* database, KoDb::FindFileHint hint) override
    {
        calls.heard("findFile");
        return TestHost::findFile(fullPath, bufferLength, fileName, database, hint);
    }
};

/// Runs `run` once to learn which callbacks it calls and how often, then, for each, once throwing at its first, a
/// middle and its last call: `prepare` makes the state before each run, and `check` looks at it after the
/// exception, named for the callback and the call.
inline void throwAtEachCall(ArmedCalls& calls, const std::function<void()>& prepare,
                            const std::function<Tarn::ErrorStatus()>& run,
                            const std::function<void(const std::string&)>& check)
{
    prepare();
    calls.counts.clear();
    ASSERT_EQ(run(), Tarn::eOk);
    const std::map<std::string, int> counts = calls.counts;
    ASSERT_FALSE(counts.empty());
    for (const auto& [name, count] : counts) {
        std::vector<int> at{1, (count + 1) / 2, count};
        at.erase(std::unique(at.begin(), at.end()), at.end());
        for (const int call : at) {
            const std::string which =
                name + " throwing at call " + std::to_string(call) + " of " + std::to_string(count);
            SCOPED_TRACE(which);
            prepare();
            calls.arm(name, call);
            EXPECT_THROW((void)run(), std::runtime_error);
            calls.disarm();
            check(name);
        }
    }
}

} // namespace kodb::test
