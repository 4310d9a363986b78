#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

struct SysVarUndoDescriptor;

namespace kodb {

/// The value type of a header variable. The numbers are the registry's type codes: the undo replay converts a
/// recorded value by them and the exchange format chooses its group by them.
enum class HeaderType : std::int32_t {
    kBool = 1,
    kShortInRegister = 2,
    kByte = 3,
    kShort = 4,
    kInt = 5,
    kMeasurement = 6,
    kLineWeight = 7,
    kEndCaps = 8,
    kJoinStyle = 9,
    kReal = 10,
    kPoint3d = 11,
    kPoint2d = 12,
    kVector3d = 13,
    kObjectId = 14,
    kString = 15,
    kColor = 16,
    kDate = 17,
    kHandle = 18,
    kUnits = 19,
    kPlotStyleNameType = 20,
};

/// The initial value of a variable, in whichever of its members the type uses.
struct HeaderInitial
{
    double real[3] = {0.0, 0.0, 0.0};
    std::int32_t integer = 0;
    const char16_t* text = nullptr;
};

constexpr HeaderInitial hdrNone()
{
    return {};
}
constexpr HeaderInitial hdrInt(std::int32_t value)
{
    return {{0.0, 0.0, 0.0}, value, nullptr};
}
constexpr HeaderInitial hdrReal(double value)
{
    return {{value, 0.0, 0.0}, 0, nullptr};
}
constexpr HeaderInitial hdrPoint(double x, double y, double z = 0.0)
{
    return {{x, y, z}, 0, nullptr};
}
constexpr HeaderInitial hdrText(const char16_t* text)
{
    return {{0.0, 0.0, 0.0}, 0, text};
}

/// What a setter accepts, and the status with which it refuses the rest. NaN never passes a real check.
struct HeaderCheck
{
    enum class Kind : std::uint8_t {
        kNone,
        kIntRange,    // low <= value <= high
        kIntOneOf,    // bit value of mask set
        kIntNonZero,  // value != 0
        kRealAbove,   // value > low
        kRealAtLeast, // value >= low
        kRealRange,   // low <= value <= high
        kRealNonZero, // value != 0
        kPointMode,   // PDMODE's shape codes
        kLineWeight,  // a weight of the line-weight table
        kColorIndex,  // a colour whose index is at most high
        kTimeZone,    // a code of the time-zone table
        kValidId,     // the null id or a valid one
    };
    Kind kind = Kind::kNone;
    double low = 0.0;
    double high = 0.0;
    std::uint32_t mask = 0;
    Tarn::ErrorStatus failure = Tarn::eOk;
};

constexpr HeaderCheck noCheck()
{
    return {};
}
constexpr HeaderCheck intRange(double low, double high, Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kIntRange, low, high, 0, failure};
}
constexpr HeaderCheck intOneOf(std::uint32_t mask, Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kIntOneOf, 0.0, 0.0, mask, failure};
}
constexpr HeaderCheck intNonZero(Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kIntNonZero, 0, 0, 0, failure};
}
constexpr HeaderCheck realAbove(double low, Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kRealAbove, low, 0.0, 0, failure};
}
constexpr HeaderCheck realAtLeast(double low, Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kRealAtLeast, low, 0.0, 0, failure};
}
constexpr HeaderCheck realRange(double low, double high, Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kRealRange, low, high, 0, failure};
}
constexpr HeaderCheck realNonZero(Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kRealNonZero, 0, 0, 0, failure};
}
constexpr HeaderCheck pointMode()
{
    return {HeaderCheck::Kind::kPointMode, 0, 0, 0, Tarn::eInvalidInput};
}
constexpr HeaderCheck lineWeight(Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kLineWeight, 0, 0, 0, failure};
}
constexpr HeaderCheck colorIndex(double high, Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kColorIndex, 0.0, high, 0, failure};
}
constexpr HeaderCheck validId(Tarn::ErrorStatus failure)
{
    return {HeaderCheck::Kind::kValidId, 0, 0, 0, failure};
}
constexpr HeaderCheck timeZone()
{
    return {HeaderCheck::Kind::kTimeZone, -12000, 13000, 0, Tarn::eOutOfRange};
}

/// How a setter departs from the common protocol.
enum HeaderFlag : std::uint16_t {
    kCheckFirst = 0x001,         // the value is checked before the write test
    kNoWriteTest = 0x002,        // the setter never answers eLockViolation
    kNoUndo = 0x004,             // the change is not recorded for undo
    kNoNotify = 0x008,           // no will-change and changed notifications
    kUnchangedIsOk = 0x010,      // setting the stored value answers eOk at once, sending and recording nothing
    kHostNotApplicable = 0x020,  // a value the host keeps: the setter answers eNotApplicable
    kHostNotImplemented = 0x040, // a value the host keeps: the setter answers eNotImplementedYet
    kNotFiled = 0x080,           // kept out of the drawing's header section
    kDimension = 0x100,          // a variable of the dimension-variable set
};

/// One row of the variable tables: everything the common mechanism needs to know of a variable.
struct HeaderVariable
{
    const char16_t* name;
    HeaderType type;
    /// The group code of the value: the property key for a dimension variable, else the group of the header
    /// section of the exchange format.
    std::int16_t code;
    HeaderInitial initial;
    HeaderCheck check;
    std::uint16_t flags;
};

// clang-format off
/// Every variable, header variables first and the dimension-variable set after them, in table order.
enum class HeaderKey : std::uint16_t {
#define KODB_HEADER_VARIABLE(key, ...) key,
#include <kodb/database/header/header_variables.inc>
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
    kCount
};
// clang-format on

constexpr std::size_t kHeaderVariableCount = static_cast<std::size_t>(HeaderKey::kCount);

/// The row of a variable.
KODB_API const HeaderVariable& headerVariable(HeaderKey key);
/// The undo descriptor of a variable, shared by every database. Null for one that is never recorded.
KODB_API const SysVarUndoDescriptor* headerUndoDescriptor(HeaderKey key);
/// The undo descriptors of the derived DIMUNIT and DIMFIT, which have no row of their own.
KODB_API const SysVarUndoDescriptor* dimunitUndoDescriptor();
KODB_API const SysVarUndoDescriptor* dimfitUndoDescriptor();
/// The variable of an undo descriptor, or kCount for a descriptor that names none.
KODB_API HeaderKey headerKeyOfDescriptor(const SysVarUndoDescriptor* descriptor);

} // namespace kodb
