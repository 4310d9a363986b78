#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/platform/export.h>

#include <cstdint>

class Darray;
class KoDbDatabase;
class KoDbZsfFiler;
class KoDbZtxFiler;

// The record of a list of modeler entities inside an object's binary data: an empty flag; the form (false: the
// modeler's own stream; true: chunks of its text file) and the record version (2 after the 2000 format, 1 before);
// then the stream, or the chunks (a UInt32 length of 1 to 4096 and that many bytes each, scrambled in version 1)
// ended by a UInt32 0. See docs/formats/modeler-bodies.md.

/// The save version that the modeler is told before a body is written: by the drawing format for bodies,
/// regions, solids and surfaces (modelerGeometry), else the one requested with kodbSetAcisZsfVer; 0 in undo.
std::int32_t selectModelerSaveVersion(KoDbZsfFiler* filer, bool modelerGeometry);
/// The save version for a body written to an exchange filer: by the filer's drawing format.
std::int32_t selectModelerSaveVersion(const KoDbZtxFiler& filer);
/// The save versions of the drawing formats: 2120 after the 2007 series began, 2080 for the two formats before,
/// 40 for the 2000 formats and 16 before them.
std::int32_t modelerSaveVersionOfFormat(std::int32_t formatVersion);

/// Flag of kodbAcisSaveEntitiesToZsfFiler: the text form is allowed (taken for formats up to the 2000 one).
constexpr std::int32_t kAllowModelerTextForm = 4;

/// Writes the record of a list. eOk, the modeler's status, or eGeneralModelingFailure; a failed stream or text is
/// still ended by a UInt32 0.
KODB_API Tarn::ErrorStatus kodbAcisSaveEntitiesToZsfFiler(std::int32_t flags, KoDbZsfFiler* filer, Darray& entities,
                                                          KoDbDatabase* database);
/// Reads a record into an empty list. A chunk length above 4096 is refused with eGeneralModelingFailure before a
/// byte of it is read; the entities restored belong to the caller.
KODB_API Tarn::ErrorStatus kodbAcisRestoreEntitiesFromZsfFiler(KoDbZsfFiler* filer, Darray& entities);
KODB_API Tarn::ErrorStatus kodbAcisSaveEntityListToZsfFiler(KoDbZsfFiler* filer, Darray& entities,
                                                            KoDbDatabase* database);
KODB_API Tarn::ErrorStatus kodbAcisRestoreEntityListFromZsfFiler(KoDbZsfFiler* filer, Darray& entities);

/// One entity (null writes the empty record), the text form allowed.
KODB_API Tarn::ErrorStatus kodbAcisSaveEntityToZsfFiler2(KoDbZsfFiler* filer, ENTITY* entity, KoDbDatabase* database);
KODB_API Tarn::ErrorStatus kodbAcisSaveEntityToZsfFiler(KoDbZsfFiler* filer, ENTITY* entity);
/// entity is null for an empty record; a record of more than one entity is eGeneralModelingFailure (and none of
/// them is kept).
KODB_API Tarn::ErrorStatus kodbAcisRestoreEntityFromZsfFiler(KoDbZsfFiler* filer, ENTITY*& entity);

/// The exchange form: group 70 and the lines of the modeler's text.
KODB_API Tarn::ErrorStatus kodbAcisSaveEntityToZtxFiler(KoDbZtxFiler* filer, ENTITY* entity, KoDbDatabase* database);
KODB_API Tarn::ErrorStatus kodbAcisRestoreEntityFromZtxFiler(KoDbZtxFiler* filer, ENTITY*& entity);
