#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbEntity;
class KoDbObject;
class KoDbObjectId;
class KoRxClass;

// Functions on a whole database for hosts and modules that do not hold its classes.

/// The extended-names switch (EXTNAMES) of a database, and its setter through the header; eInvalidInput for a
/// null database.
KODB_API Tarn::ErrorStatus kodbGetExtnames(bool& flag, const KoDbDatabase* database);
KODB_API Tarn::ErrorStatus kodbSetExtnames(KoDbDatabase* database, bool flag);
/// Marks the object's stub as referenced (KoDbStub::kReferenced) when its database tracks referenced objects;
/// otherwise changes nothing. eNullObjectId for a null id, else eOk.
KODB_API Tarn::ErrorStatus kodbSetReferenced(KoDbObjectId id);
/// Sets PSTYLEMODE through the header; eInvalidInput for a null database.
KODB_API Tarn::ErrorStatus kodbSetPlotStyleMode(KoDbDatabase* database, bool flag);

/// The modification flags (DBMOD) of the database's document globals, the working ones for a null database.
/// Nothing else is marked. The setter answers the flags it replaced.
KODB_API std::int32_t kodbGetDbmod(const KoDbDatabase* database);
KODB_API std::int32_t kodbSetDbmod(KoDbDatabase* database, std::int32_t flags);
/// The switch that draws the database's entities in the ghost colour; answers the previous one, false for a null
/// database.
KODB_API bool kodbSetDrawInGhostColor(KoDbDatabase* database, bool flag);
/// Suppresses (true) or re-enables (false) the notifications of the database's reactors; answers whether they
/// were suppressed. False for a null database.
KODB_API bool kodbSetDbNotificationSuppression(KoDbDatabase* database, bool suppress);
/// Replaces the database's preview images. eInvalidInput for a null database or for a second image without a
/// first; otherwise as KoDbDatabase::setThumbnailBitmaps.
KODB_API Tarn::ErrorStatus kodbSetThumbnailBitmaps(KoDbDatabase* database, const void* bitmap,
                                                   const void* secondBitmap);

/// A line weight's index in the table of 32 weights (by layer gives 29), 255 for a weight not in it; and the
/// weight at an index, 0 outside the table.
KODB_API std::int32_t LineWeightToIndex(std::int32_t weight);
KODB_API std::int32_t IndexToLineWeight(std::int32_t index);

/// The xrecord under the key of the object's extension dictionary, made (with the dictionary, when the object has
/// none) when missing; its id goes to xrecordId. The object must be open for write when its dictionary is made.
/// eNullObjectPointer for a null object, eInvalidInput for a null key, else the first failure.
KODB_API Tarn::ErrorStatus getOrCreateExtDictXrecord(KoDbObject* object, const char16_t* key, KoDbObjectId& xrecordId);

/// The legacy check of an entity's defining points. It reports nothing and changes nothing, for an entity of any
/// kind and for null; it stays for the callers of the legacy entity interface.
KODB_API void kodbVerifyEntMatchesE(const KoDbEntity* entity);

/// Whether the object's class is one the drawing numbers itself (500 and up) rather than a built-in one; false
/// for the null id and for an object not in memory.
KODB_API bool kodbIsCustomObject(const KoDbObjectId& id);

/// The number of groups of the working database, 0 when its group dictionary does not open; the open's status.
KODB_API Tarn::ErrorStatus groupTableNbrOfElements(std::int32_t* count);

/// The flags of vertical products that every drawing saved in this process carries in its save record. A database
/// takes them when it is made; the host sets them before it makes any.
class KODB_API KoDbImpVerticalServices
{
public:
    virtual ~KoDbImpVerticalServices();
    virtual void setVerticalFlags(std::uint32_t flags);
    std::uint32_t verticalFlags() const { return mFlags; }

private:
    std::uint32_t mFlags = 0;
};
/// The process's vertical services.
KODB_API KoDbImpVerticalServices* kodbVertVer();

/// Asks the host's spatial index, through the host's internal services, to reclassify the drawing's entities;
/// nothing when the host offers no internal services.
KODB_API void kodbTriggerTarnOctTreeReclassification();

/// The description of the template the drawing was made from. The getter answers false for a null database and
/// gives the text itself (null for none), which stays valid until the description changes; the setter answers
/// false for a null database or text.
KODB_API bool kodbInternalGetComments(KoDbDatabase* database, const char16_t*& comments);
KODB_API bool kodbInternalSetComments(KoDbDatabase* database, const char16_t* comments);

/// Appends to `classes` the classes of the database's class map that the loaded module of the name defines, and
/// answers how many; 0 for a null database or name, a module the dynamic linker does not know, or a database
/// without a class map.
KODB_API std::int32_t kodbFindClassesFromModule(KoDbDatabase* database, const char16_t* moduleName,
                                                KoArray<KoRxClass*>& classes);
/// Whether the database holds at least one annotative entity (model space and the blocks its references use).
KODB_API bool kodbHasAnnotativeEntities(KoDbDatabase* database);

/// Whether the loaded design-file module ("kodgnio.pbx") says that it is turning a design file into a drawing; false
/// when the module or its entry "Dgn2ZsfInProgress" is missing. The entry is remembered once found.
KODB_API bool kodbIsDgnToZsfInProgress();
/// Whether the managed wrapper module ("kodbmgd.dll") counts the object as finalized; false when the module or its
/// entry "isFinalized" is missing, and, under a host with internal services, when "komgd.dll" is not loaded.
KODB_API bool isFinalized(const void* object);

/// After the host saved or opened a drawing by itself: without the host's internal services the database records
/// the file name and the file's modification time (KoDbImpDatabase::updateSaveData, both save flags cleared); with
/// them the host keeps that record and nothing happens here. Nothing for a null database.
KODB_API void kodbUpdateSaveData(KoDbDatabase* database, const char16_t* fileName);
/// The name of the file that the calling thread opens or saves, null when none; the readers set it for the time
/// of a read, and the progress texts show it. The text stays whoever set it.
KODB_API const char16_t*& curOpenSaveFilename();
/// Whether the user's profile, or else the machine, switches the section feature off: the 32-bit value
/// "DisableTarnSection" under <product key>\Profiles\<current profile> of the user's settings, else under the
/// product key of the machine's, not being 0. Read once per process; false when nothing can be read or there are
/// no host services.
KODB_API bool kodbIsTarnSectionDisabled();

/// The unit format flag of a field format (1, 2, 4, 8, 16) as the unit number of linear units (1 to 5); any other
/// flag, 32 among them, gives 2.
KODB_API std::int32_t kodbUnitTypeToTarnkitUnit(std::uint32_t unitFormat);
/// Makes a text a field marker: "%<" text ">%". eOk.
KODB_API Tarn::ErrorStatus kodbAddMarker(std::u16string& text);
/// The font table of the database as its header records it; null for a null database.
KODB_API KoDbObjectId kodbiFontTableId(const KoDbDatabase* database);

/// The geographic data of the drawing: the entry "TARN_GEOGRAPHICDATA" of model space's extension dictionary.
/// eNoDatabase for a null database; otherwise the status of opening model space or its extension dictionary, or
/// of the lookup.
KODB_API Tarn::ErrorStatus kodbGetGeoDataObjId(KoDbDatabase* database, KoDbObjectId& id);
/// The first integer of the object's data of "TARN_EXEMPT_FROM_CAD_STANDARDS": true with the value, false for a
/// null object, one without that data or data without an integer.
KODB_API bool kodbGetExemptCheckFlag(const KoDbObject* object, std::int16_t& value);
/// The visual style of the host's current viewport, and whether its three-dimensional regeneration queue is
/// broken up, through the host's internal services; without them eNotImplementedYet, the null id and
/// eNotApplicable.
KODB_API Tarn::ErrorStatus kodbSetViewportVisualStyle(const KoDbObjectId& visualStyle);
KODB_API KoDbObjectId kodbGetViewportVisualStyle();
KODB_API Tarn::ErrorStatus kodbSetBreak3dQueueForRegen(bool breakUp);
