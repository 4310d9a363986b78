#pragma once

// The items of instance data that block elements keep in a reference.

#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoGePoint3d;
class KoGeVector3d;

namespace kodb::dynblocks {

/// The two signatures of the class named: the sum c + v x 1.643 over the characters, once forwards and once
/// backwards, each truncated to 32 bits (0x80000000 when out of range). They depend only on the name.
struct ClassSignatures
{
    std::int32_t first = 0;
    std::int32_t second = 0;
};
ClassSignatures classSignatures(const char16_t* className);

/// Appends a new item of the code to the end of the chain (which may be null) and answers it; null when memory
/// runs out.
resbuf* appendItem(resbuf*& chain, std::int16_t code);
/// Append one value each; eOutOfMemory when no item could be made.
Tarn::ErrorStatus appendInt16(resbuf*& chain, std::int16_t code, std::int16_t value);
Tarn::ErrorStatus appendInt32(resbuf*& chain, std::int16_t code, std::int32_t value);
Tarn::ErrorStatus appendReal(resbuf*& chain, std::int16_t code, double value);
Tarn::ErrorStatus appendPoint(resbuf*& chain, std::int16_t code, const KoGePoint3d& point);
Tarn::ErrorStatus appendText(resbuf*& chain, std::int16_t code, const char16_t* text);

/// Take the item at the position when it has the code, and move past it; eInvalidInput otherwise.
Tarn::ErrorStatus takeInt16(const resbuf*& chain, std::int16_t code, std::int16_t& value);
Tarn::ErrorStatus takeInt32(const resbuf*& chain, std::int16_t code, std::int32_t& value);
Tarn::ErrorStatus takeReal(const resbuf*& chain, std::int16_t code, double& value);
Tarn::ErrorStatus takePoint(const resbuf*& chain, std::int16_t code, KoGePoint3d& point);

} // namespace kodb::dynblocks
