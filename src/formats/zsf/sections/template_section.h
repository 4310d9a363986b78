#pragma once

#include <kodb/foundation/basics/error_status.h>

#include <cstdint>
#include <vector>

class KoDbDatabase;

namespace kodb::zsf {

class ZsfFileInt;

/// The template section: the drawing's template description and its measurement system, read into the database's
/// document properties and header.
Tarn::ErrorStatus readTemplateSection(KoDbDatabase& database, ZsfFileInt& file, const std::vector<std::uint8_t>& bytes);

} // namespace kodb::zsf
