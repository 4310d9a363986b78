#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class Darray;
class KoCmEntityColor;
class KoDbDatabase;
class KoDbZsfFiler;
class KoDbZtxFiler;

/// The objects of the solid modeler. The library never looks inside them: it hands them to the modeler's entries
/// and keeps them for the entities that own them.
struct ENTITY;
struct BODY;
struct FACE;
struct EDGE;

namespace KoDb {

/// The boolean operations of bodies and regions, as the modeler numbers them.
enum BoolOperType : std::int32_t {
    kBoolUnite = 0,
    kBoolIntersect = 1,
    kBoolSubtract = 2,
};

} // namespace KoDb

// The solid modeler is a module that the library loads when an entity first needs it and calls through numbered
// entries; it is installed beside the library where the kernel it is built on was found. While none is installed,
// or while it is disabled, every entry gives its stated answer for a missing entry, most often
// eGeneralModelingFailure.

/// Takes one use of the modeler for a caller, loading it when it is the first: the new number of uses, or 0 when
/// the modeler could not be loaded.
KODB_API std::uint32_t kodbModelerStart();
/// Gives a use back; the last one terminates and unloads the modeler. The number of uses left; never below 0.
KODB_API std::uint32_t kodbModelerEnd();
KODB_API bool kodbIsModelerStarted();
/// While disabled the modeler is not loaded (one already loaded stays). Answers the previous setting.
KODB_API bool kodbDisableModeler(bool disable);
/// Asks the modeler to stop the work it is doing; the modeler reads the flag while it works.
KODB_API void setAcisReceivedCtrlC(std::int32_t received);
/// Removes the temporary file through which the modeler reads and writes its text form, if there is one.
KODB_API void unlinkAcisTmpFileName();
/// Asks for the version in which the next modeler curve writes its data; false, changing nothing, when the
/// modeler cannot write that version.
KODB_API bool kodbSetAcisZsfVer(std::int32_t version);
/// Discards the modeler's undo bulletins; nothing while the modeler is not loaded.
KODB_API void kodbAcisDeleteModelerBulletins();
KODB_API void kodbModlerDisableVertexMarkersForPqt();
/// The modeler's answer, or 0 when it is not loaded.
KODB_API std::int32_t kodbModelerEnablePqtOptimizations();
/// eGeneralModelingFailure while the modeler is not loaded or for a null entity.
KODB_API Tarn::ErrorStatus kodbModelerGetColor(ENTITY* entity, KoCmEntityColor& color);
KODB_API Tarn::ErrorStatus kodbModelerSetColor(ENTITY* entity, const KoCmEntityColor& color, bool flag);
/// True while the modeler is not loaded or for a null entity: nothing can be said against it.
KODB_API bool kodbModelerHasColor(ENTITY* entity);
KODB_API Tarn::ErrorStatus kodbModelerRemoveColor(ENTITY* entity);

namespace kodb {

/// A copy of an entity of either form, which the caller owns and gives to modelerDeleteEntity. With modeler set, the
/// modeler's copy of one of its entities and the modeler's status: a null entity, or no modeler loaded, gives null
/// and eGeneralModelingFailure. Else the geometry library's copy of a curve, eGeneralModelingFailure (and null) when
/// that fails; there a null curve is copied as null with eOk.
KODB_API Tarn::ErrorStatus modelerCopyEntity(ENTITY* entity, ENTITY*& copy, bool modeler);

} // namespace kodb

/// The modeler's switch that deletes its bulletins; 0 when it has none.
KODB_API std::int32_t kodbAcisGetDeleteBulletins();
KODB_API std::int32_t kodbAcisSetDeleteBulletins(std::int32_t on);

// The record of a list of modeler entities inside an object's binary data, and the exchange form of one entity.

/// Flag of kodbAcisSaveEntitiesToZsfFiler: the text form is allowed (taken for formats up to the 2000 one).
constexpr std::int32_t kAllowModelerTextForm = 4;

/// Writes the record of a list. eOk, the modeler's status, or eGeneralModelingFailure; a failed stream or text is
/// still ended by a UInt32 0.
KODB_API Tarn::ErrorStatus kodbAcisSaveEntitiesToZsfFiler(std::int32_t flags, KoDbZsfFiler* filer, Darray& entities,
                                                          KoDbDatabase* database);
/// Reads a record into an empty list. A chunk length above 4096 is refused with eGeneralModelingFailure before a
/// byte of it is read; the entities restored belong to the caller.
KODB_API Tarn::ErrorStatus kodbAcisRestoreEntitiesFromZsfFiler(KoDbZsfFiler* filer, Darray& entities);
/// The same on lists: the modeler is handed these two when it is loaded, so that it can nest lists in a filer.
KODB_API Tarn::ErrorStatus kodbAcisSaveEntityListToZsfFiler(KoDbZsfFiler* filer, Darray& entities,
                                                            KoDbDatabase* database);
KODB_API Tarn::ErrorStatus kodbAcisRestoreEntityListFromZsfFiler(KoDbZsfFiler* filer, Darray& entities);

/// One entity (null writes the empty record), the text form allowed.
KODB_API Tarn::ErrorStatus kodbAcisSaveEntityToZsfFiler2(KoDbZsfFiler* filer, ENTITY* entity, KoDbDatabase* database);
/// The same without a drawing for the modeler's save entries.
KODB_API Tarn::ErrorStatus kodbAcisSaveEntityToZsfFiler(KoDbZsfFiler* filer, ENTITY* entity);
/// entity is null for an empty record; a record of more than one entity is eGeneralModelingFailure (and none of
/// them is kept).
KODB_API Tarn::ErrorStatus kodbAcisRestoreEntityFromZsfFiler(KoDbZsfFiler* filer, ENTITY*& entity);
/// The first entity of a record, null for an empty one; the others the record holds are deleted.
KODB_API Tarn::ErrorStatus kodbAcisRestoreFirstEntityFromZsfFiler(KoDbZsfFiler* filer, ENTITY*& entity);

/// The exchange form: group 70 and the lines of the modeler's text.
KODB_API Tarn::ErrorStatus kodbAcisSaveEntityToZtxFiler(KoDbZtxFiler* filer, ENTITY* entity, KoDbDatabase* database);
KODB_API Tarn::ErrorStatus kodbAcisRestoreEntityFromZtxFiler(KoDbZtxFiler* filer, ENTITY*& entity);
