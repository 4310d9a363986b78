#pragma once

#include "formats/ztx/ztx_out_filer.h"

#include <vector>

class KoDbDatabase;
class KoDbHostApplicationProgressMeter;

namespace kodb::ztx {

/// Writes every section of the database through the filer and empties its buffer into the file; the preview
/// section only when bytes are given and the version has one. A meter, when given, moves one step an object.
Tarn::ErrorStatus writeDatabase(KoDbDatabase& database, ZtxOutFiler& filer, const std::vector<std::uint8_t>* preview,
                                KoDbHostApplicationProgressMeter* meter = nullptr);

} // namespace kodb::ztx
