// Instance data of block elements: the header that names the writing class and release, and its items.
//
// The signatures are file content: their arithmetic is plain IEEE double without contraction (the library is
// built with -ffp-contract=off), so that every build computes the values that earlier files hold.

#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/runtime/classes/rx_class.h>

#include "parametric/dynblocks/elements/element_imp.h"
#include "parametric/dynblocks/elements/instance_data.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kodb::dynblocks {
namespace {

enum InstanceCode : std::int16_t {
    kSignatureCode = 1071,
    kVersionCode = 70,
};

// The header records the release whose layout follows it.
constexpr std::int16_t kInstanceVersion = 25;
constexpr std::int16_t kInstanceMaintenance = 104;
// Data written before the header existed.
constexpr std::uint32_t kHeaderlessVersion = 25;
constexpr std::uint32_t kHeaderlessMaintenance = 67;

// The multiplier is the single-precision 1.643, widened.
constexpr double kSignatureFactor = static_cast<double>(1.643f);

std::int32_t truncated(double value)
{
    // The range is tested by hand: a conversion out of range is undefined in C++ and gives 0x80000000 on the
    // processors that wrote the files.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

} // namespace

namespace {

ClassSignatures computedSignatures(const char16_t* className, std::size_t length)
{
    double forwards = 0.0;
    for (std::size_t i = 0; i < length; ++i)
        forwards = static_cast<double>(className[i]) + forwards * kSignatureFactor;
    double backwards = 0.0;
    for (std::size_t i = length; i-- > 0;)
        backwards = static_cast<double>(className[i]) + backwards * kSignatureFactor;
    return ClassSignatures{truncated(forwards), truncated(backwards)};
}

// The signatures of a few class names lately asked for: every save and load of an element asks for its class's.
struct KnownSignatures
{
    static constexpr std::size_t kNone = SIZE_MAX;
    static constexpr std::size_t kLongestName = 48;
    std::size_t length = kNone;
    std::array<char16_t, kLongestName> name{};
    ClassSignatures signatures;
};
constexpr std::size_t kKnownNames = 4;

// Thread rule: each thread keeps its own names and their signatures, written and read by that thread alone.
thread_local std::array<KnownSignatures, kKnownNames> tKnownSignatures;
thread_local std::size_t tNextKnown = 0;

} // namespace

ClassSignatures classSignatures(const char16_t* className)
{
    if (!className)
        return ClassSignatures();
    std::size_t length = 0;
    while (className[length] != 0)
        ++length;
    if (length > KnownSignatures::kLongestName)
        return computedSignatures(className, length);
    for (const KnownSignatures& known : tKnownSignatures)
        if (known.length == length && std::equal(className, className + length, known.name.begin()))
            return known.signatures;
    KnownSignatures& kept = tKnownSignatures[tNextKnown];
    tNextKnown = (tNextKnown + 1) % kKnownNames;
    std::copy(className, className + length, kept.name.begin());
    kept.length = length;
    kept.signatures = computedSignatures(className, length);
    return kept.signatures;
}

resbuf* appendItem(resbuf*& chain, std::int16_t code)
{
    resbuf* item = koutNewRb(code);
    if (!item)
        return nullptr;
    resbuf** tail = &chain;
    while (*tail)
        tail = &(*tail)->rbnext;
    *tail = item;
    return item;
}

Tarn::ErrorStatus appendInt16(resbuf*& chain, std::int16_t code, std::int16_t value)
{
    resbuf* item = appendItem(chain, code);
    if (!item)
        return Tarn::eOutOfMemory;
    item->resval.rint = value;
    return Tarn::eOk;
}

Tarn::ErrorStatus appendInt32(resbuf*& chain, std::int16_t code, std::int32_t value)
{
    resbuf* item = appendItem(chain, code);
    if (!item)
        return Tarn::eOutOfMemory;
    item->resval.rlong = value;
    return Tarn::eOk;
}

Tarn::ErrorStatus appendReal(resbuf*& chain, std::int16_t code, double value)
{
    resbuf* item = appendItem(chain, code);
    if (!item)
        return Tarn::eOutOfMemory;
    item->resval.rreal = value;
    return Tarn::eOk;
}

Tarn::ErrorStatus appendPoint(resbuf*& chain, std::int16_t code, const KoGePoint3d& point)
{
    resbuf* item = appendItem(chain, code);
    if (!item)
        return Tarn::eOutOfMemory;
    item->resval.rpoint[0] = point.x;
    item->resval.rpoint[1] = point.y;
    item->resval.rpoint[2] = point.z;
    return Tarn::eOk;
}

Tarn::ErrorStatus appendText(resbuf*& chain, std::int16_t code, const char16_t* text)
{
    resbuf* item = appendItem(chain, code);
    if (!item)
        return Tarn::eOutOfMemory;
    return koutNewString(text ? text : u"", item->resval.rstring);
}

Tarn::ErrorStatus takeInt16(const resbuf*& chain, std::int16_t code, std::int16_t& value)
{
    if (!chain || chain->restype != code)
        return Tarn::eInvalidInput;
    value = chain->resval.rint;
    chain = chain->rbnext;
    return Tarn::eOk;
}

Tarn::ErrorStatus takeInt32(const resbuf*& chain, std::int16_t code, std::int32_t& value)
{
    if (!chain || chain->restype != code)
        return Tarn::eInvalidInput;
    value = chain->resval.rlong;
    chain = chain->rbnext;
    return Tarn::eOk;
}

Tarn::ErrorStatus takeReal(const resbuf*& chain, std::int16_t code, double& value)
{
    if (!chain || chain->restype != code)
        return Tarn::eInvalidInput;
    value = chain->resval.rreal;
    chain = chain->rbnext;
    return Tarn::eOk;
}

Tarn::ErrorStatus takePoint(const resbuf*& chain, std::int16_t code, KoGePoint3d& point)
{
    if (!chain || chain->restype != code)
        return Tarn::eInvalidInput;
    point.set(chain->resval.rpoint[0], chain->resval.rpoint[1], chain->resval.rpoint[2]);
    chain = chain->rbnext;
    return Tarn::eOk;
}

} // namespace kodb::dynblocks

using namespace kodb::dynblocks;

Tarn::ErrorStatus KoDbBlockElement::saveInstanceData(resbuf*& chain) const
{
    const ClassSignatures signatures = classSignatures(isA()->name());
    Tarn::ErrorStatus status = appendInt32(chain, kSignatureCode, signatures.first);
    if (status == Tarn::eOk)
        status = appendInt32(chain, kSignatureCode, signatures.second);
    if (status == Tarn::eOk)
        status = appendInt16(chain, kVersionCode, kInstanceVersion);
    if (status == Tarn::eOk)
        status = appendInt16(chain, kVersionCode, kInstanceMaintenance);
    return status;
}

Tarn::ErrorStatus KoDbBlockElement::loadInstanceData(const resbuf*& chain, bool isNewest)
{
    (void)isNewest;
    if (!chain)
        return Tarn::eInvalidInput;
    KoDbImpBlockElement* imp = impOf(this);
    if (chain->restype != kSignatureCode) {
        imp->instanceVersion = kHeaderlessVersion;
        imp->instanceMaintenanceVersion = kHeaderlessMaintenance;
        return Tarn::eOk;
    }
    const ClassSignatures signatures = classSignatures(isA()->name());
    const resbuf* at = chain;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::int16_t version = 0;
    std::int16_t maintenance = 0;
    if (takeInt32(at, kSignatureCode, first) != Tarn::eOk || takeInt32(at, kSignatureCode, second) != Tarn::eOk ||
        first != signatures.first || second != signatures.second || takeInt16(at, kVersionCode, version) != Tarn::eOk ||
        takeInt16(at, kVersionCode, maintenance) != Tarn::eOk)
        return Tarn::eInvalidInput;
    imp->instanceVersion = static_cast<std::uint16_t>(version);
    imp->instanceMaintenanceVersion = static_cast<std::uint16_t>(maintenance);
    chain = at;
    return Tarn::eOk;
}
