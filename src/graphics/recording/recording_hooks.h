#pragma once

class KoDbDatabase;

namespace kodb {

/// Whether the document globals of the database being recorded ask that polylines recorded for formats before
/// version 24 leave their normals out. Defined with the globals.
bool dropsOldPolylineNormals(const KoDbDatabase* database);

} // namespace kodb
