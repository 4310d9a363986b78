#pragma once

// Exchange files of release 12 and older: their reader and the writer of release 12 files.

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <string>
#include <vector>

class KoDbDatabase;
class KoDbHostApplicationProgressMeter;

namespace kodb::ztx {
class KoDbZtxinParser;
}

namespace kodb::release12 {

/// Writes the drawing as a release 12 exchange file: text with reals of `precision` decimals, or binary for -1.
/// The file is written beside its target and renamed over it only when it was written whole.
Tarn::ErrorStatus writeR12Exchange(KoDbDatabase& database, const char16_t* fileName, std::int32_t precision);

/// What the caller of a read gives it beside the file, and what it learns of the read.
struct R12ExchangeRead
{
    /// Advanced once for each entity read; null for none.
    KoDbHostApplicationProgressMeter* meter = nullptr;
    /// For a file whose entities come before any header: the database whose symbol tables are merged into the
    /// one read, or that takes its place with `replaceDatabase`.
    KoDbDatabase* otherDatabase = nullptr;
    bool replaceDatabase = false;
    /// Set by the read: whether the file brought its entities before any header, and those it read then.
    bool entitiesOnly = false;
    std::vector<KoDbObjectId> entitiesRead;
};

/// Reads the sections of an exchange file older than the 2000 series, whose parser has read its version, into
/// a database made without defaults. The message names what a failed read stopped at.
Tarn::ErrorStatus readR12Exchange(KoDbDatabase& database, kodb::ztx::KoDbZtxinParser& parser, std::u16string& message,
                                  R12ExchangeRead& read);

} // namespace kodb::release12
