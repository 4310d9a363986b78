#pragma once

// Exchange files of release 12 and older: their reader and the writer of release 12 files.

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>

class KoDbDatabase;

namespace kodb::ztx {
class KoDbZtxinParser;
}

namespace kodb::release12 {

/// Writes the drawing as a release 12 exchange file: text with reals of `precision` decimals, or binary for -1.
/// The file is written beside its target and renamed over it only when it was written whole.
Tarn::ErrorStatus writeR12Exchange(KoDbDatabase& database, const char16_t* fileName, std::int32_t precision);

/// Reads the sections of an exchange file older than the 2000 series, whose parser has read its version, into
/// a database made without defaults. The message names what a failed read stopped at.
Tarn::ErrorStatus readR12Exchange(KoDbDatabase& database, kodb::ztx::KoDbZtxinParser& parser, std::u16string& message);

} // namespace kodb::release12
