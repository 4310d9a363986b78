#pragma once

#include <kodb/geometry/linear/util.h>

#include <cstdint>

namespace kodb {

/// Holds the geometry's exact-offset switch at a value for the time of one offset, and gives it back as it found it.
class ExactOffsetSwitch
{
public:
    explicit ExactOffsetSwitch(std::int16_t value) : mKept(KoGeUtil::exactOffset) { KoGeUtil::exactOffset = value; }
    ~ExactOffsetSwitch() { KoGeUtil::exactOffset = mKept; }
    ExactOffsetSwitch(const ExactOffsetSwitch&) = delete;
    ExactOffsetSwitch& operator=(const ExactOffsetSwitch&) = delete;

private:
    std::int16_t mKept;
};

} // namespace kodb
