#pragma once

#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

#include "database/header/dimension_filing.h"

#include <cstdint>
#include <functional>

class KoDbZsfFiler;
struct resbuf;

namespace kodb {

/// Where the binary filing of dimension variables takes values from and puts them: a data set, or the header.
struct DimValueAccess
{
    std::function<HeaderValue(HeaderKey)> get;
    std::function<void(HeaderKey, const HeaderValue&)> put;
};

/// Files the variables in ascending group code, as formats from version 22 on keep them; values are stored
/// unchecked. eNotApplicable, with nothing filed, for an older format or a filer that knows no version: those
/// have a layout of their own.
Tarn::ErrorStatus fileDimValues(KoDbZsfFiler* filer, const DimValueAccess& access, bool reading);

/// One value in its binary form; a read leaves the value as it was when it fails.
Tarn::ErrorStatus writeDimValue(KoDbZsfFiler* filer, HeaderKey key, const HeaderValue& value);
Tarn::ErrorStatus readDimValue(KoDbZsfFiler* filer, HeaderKey key, HeaderValue& value);

/// The "{" of a chain's "DSTYLE" section, or null; anyOpenOf also takes the first "{" of a chain without one.
const resbuf* sectionOpenOf(const resbuf* chain);
const resbuf* anyOpenOf(const resbuf* chain);

/// The code of a pair's value item that holds an id: the round-trip records keep one so, where extended data keep
/// a handle.
constexpr std::int16_t kIdValueGroup = 340;

/// A set holds the legacy DIMUNIT (270) and DIMFIT (287) as the variables that took their place: DIMLUNIT and
/// DIMFRAC, DIMATFIT and DIMTMOVE.
void putLegacyValue(class KoDmPropertyBaseSet& set, std::int16_t code, std::int32_t value);

} // namespace kodb
