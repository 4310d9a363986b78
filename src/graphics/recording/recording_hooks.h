#pragma once

#include <cstdint>

class KoDbDatabase;

namespace kodb {

/// Whether the document globals of the database being recorded ask that polylines recorded for formats before
/// version 24 leave their normals out. Defined with the globals.
bool dropsOldPolylineNormals(const KoDbDatabase* database);

/// The number of isolines (ISOLINES) of the database being recorded; that of a new drawing without one. Defined
/// with the header variables.
std::uint32_t recordedIsolines(const KoDbDatabase* database);

} // namespace kodb
