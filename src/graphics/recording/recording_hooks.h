#pragma once

#include <cstdint>

class KoDbDatabase;
class KoDbObjectId;

namespace kodb {

/// Whether the document globals of the database being recorded ask that polylines recorded for formats before
/// version 24 leave their normals out. Defined with the globals.
bool dropsOldPolylineNormals(const KoDbDatabase* database);

/// The number of isolines (ISOLINES) of the database being recorded; that of a new drawing without one. Defined
/// with the header variables.
std::uint32_t recordedIsolines(const KoDbDatabase* database);

/// The place of a layer or linetype record in its table, as recorded graphics keep it; -1 for the null id or an
/// object that is no record of a table. Defined by the symbol tables.
std::int32_t recordedTableIndex(const KoDbObjectId& id);
/// The place of a layer record (or, without `layer`, a linetype record) in its table; -1 for any other id.
/// Defined by the symbol tables.
std::int32_t recordedTableIndexOf(const KoDbObjectId& id, bool layer);
/// The layer (or, without `layer`, the linetype) at a place of the database's table; null for none. Defined by
/// the symbol tables.
KoDbObjectId recordedTableId(std::int32_t index, bool layer, KoDbDatabase* database);

/// The layer (or linetype) of a name in the database's table; null for none. Defined by the symbol tables.
KoDbObjectId recordedTableIdNamed(const char16_t* name, bool layer, KoDbDatabase* database);
/// Whether a layer is frozen or off, so that what is drawn on it stays hidden. Defined by the symbol tables.
bool recordedLayerHidden(const KoDbObjectId& layer);

} // namespace kodb
