#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kodb::text {

/// Checks the spelling of MText contents one run at a time: a run is a stretch of ordinary characters of one look
/// within a line, so that format codes, fields, stacks and symbols are never offered to the check and a corrected
/// run keeps the look of the run it replaces.
class MTextSpeller
{
public:
    /// The check of one run, which it may change in place: -1 gives the whole check up, 1 says the run was
    /// changed, anything else that it was not.
    using CheckRun = std::int32_t (*)(void* context, std::u16string& run);

    explicit MTextSpeller(std::u16string_view contents) : mContents(contents) {}

    /// Offers every run to the check: -1 when it gave up (nothing is corrected), 1 when it changed a run, else 0.
    std::int32_t check(CheckRun checkRun, void* context);
    /// The contents with the changed runs, written with their format codes; the contents as given until a check
    /// changed something.
    const std::u16string& corrected() const { return mCorrected.empty() ? mContents : mCorrected; }

private:
    std::u16string mContents;
    std::u16string mCorrected;
};

} // namespace kodb::text
