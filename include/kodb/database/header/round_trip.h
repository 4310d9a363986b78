#pragma once

#include <kodb/database/header/header_value.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

class KoDbHeader;
struct resbuf;

namespace kodb {

/// The header values that a save parks in the named-objects dictionary for a format that has no place for
/// them, and that a read of such a file takes back: one set for formats before 22, one for formats before 26.
enum class RoundTripSet : std::uint8_t {
    kBefore22,
    kBefore26,
};

/// The key of a set's parking dictionary in the named-objects dictionary.
KODB_API const char16_t* roundTripDictionaryKey(RoundTripSet set);

/// One parked value: its key in the parking dictionary, the group code of its one result buffer (90 a 32-bit
/// integer, 70 a 16-bit one, 290 a switch, 40 a real, 1 a text, 340 an id, 1004 a colour) and the value.
struct RoundTripValue
{
    const char16_t* key;
    std::int16_t code;
    HeaderValue value;
};

/// What a save parks of a set, in its order. The set before 26 holds only values away from their initial ones,
/// and none at all when every value is at its initial one.
KODB_API std::vector<RoundTripValue> roundTripValues(const KoDbHeader& header, RoundTripSet set);

/// Where a read finds the parked values: the group code and value of a key's first result buffer.
class RoundTripSource
{
public:
    virtual ~RoundTripSource() = default;
    virtual bool find(const char16_t* key, std::int16_t& code, HeaderValue& value) = 0;
};

/// Takes a set's parked values back. A value is taken only when its key is there with the expected group code;
/// the set before 22 goes straight into the header, the set before 26 through the variables' setters.
KODB_API void takeRoundTripValues(KoDbHeader& header, RoundTripSource& source, RoundTripSet set);

/// The dimension variables that formats before 22 cannot carry, as the chain that a save parks under
/// "DIMSTYLEDATA" (null when all are at their defaults; the caller frees it with koutRelRb), and their restoring
/// from such a chain after a read. Defined by the dimension styles.
KODB_API resbuf* headerDimensionRoundTripChain(const KoDbHeader& header);
KODB_API Tarn::ErrorStatus restoreHeaderDimensionRoundTrip(KoDbHeader& header, const resbuf* chain);

} // namespace kodb
