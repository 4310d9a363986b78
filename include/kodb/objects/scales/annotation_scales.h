#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbAnnotationScale;
class KoDbAnnotationScaleCollection;
class KoDbDatabase;
class KoDbObject;
class KoDbObjectContextCollection;
class KoDbObjectContextData;

/// One scale of a default scale list: its name (the caller's, allocated with new[]) and units.
struct KoDbDefaultScale
{
    char16_t* name;
    double paperUnits;
    double drawingUnits;
};

/// The scales a new drawing gets: a handler registered by the host first, kept when the scale at its default
/// index is 1:1; else the built-in list, the first 17 scales for metric measurement (1) and all 33 otherwise.
/// The caller frees the list with kodbFreeDefaultScaleList.
KODB_API Tarn::ErrorStatus kodbGetDefaultScaleList(KoDbDefaultScale*& list, std::int32_t& count,
                                                   std::int32_t& defaultIndex, std::int32_t measurement,
                                                   KoDbDatabase* database);
KODB_API void kodbFreeDefaultScaleList(KoDbDefaultScale* list, std::int32_t count);
/// A host's default scale list: it fills the list (new[], names new[]) and answers whether it gave one.
using KoDbDefaultScaleListHandler = bool (*)(KoDbDefaultScale*& list, std::int32_t& count, std::int32_t& defaultIndex,
                                             std::int32_t measurement, KoDbDatabase* database);
/// Replaces the handler (null for none) and answers the previous one.
KODB_API KoDbDefaultScaleListHandler kodbRegisterDefaultScaleListHandler(KoDbDefaultScaleListHandler handler);

/// The annotation scale that stands for 1:1 in the database's scale list, new and the caller's; null when none.
/// A scale flagged as the unit scale wins; else the first of ratio 1 within 0.0001, or a later one named "1:1".
KODB_API KoDbAnnotationScale* kodbGetUnitScaleContext(KoDbDatabase* database);
/// Makes the scale the unit scale of the database and clears the flag of the previous one: eInvalidInput for a
/// scale the list lacks or one whose ratio is not 1; the status of a failed open. Naming the unit scale itself
/// changes nothing.
KODB_API Tarn::ErrorStatus kodbSetUnitScaleContext(KoDbDatabase* database, KoDbAnnotationScale* scale);

/// Adds the new current scale to the annotative objects that carry the previous one, within the rules of the
/// host's auto-scale mode (switched off by a mode of 0 and by KoDbDisableAnnoAutoScale). `viewportFrozenLayers`
/// receives the layers that some viewport freezes; `xrefDatabases`, when given, the external-reference databases
/// whose objects were handed on. A database's entities or viewports, or the frozen layers, that cannot be gathered
/// whole end the call with that failure before any object changes, `viewportFrozenLayers` as it came.
KODB_API Tarn::ErrorStatus kodbAnnoAutoScale(KoDbDatabase* database, KoDbObjectId& previousScaleId,
                                             KoDbObjectId& newScaleId, KoArray<KoDbObjectId>& viewportFrozenLayers,
                                             KoArray<void*>* xrefDatabases);
KODB_API Tarn::ErrorStatus kodbAnnoAutoScale(KoDbDatabase* database, KoDbObjectId& previousScaleId,
                                             KoDbObjectId& newScaleId, KoArray<KoDbObjectId>& viewportFrozenLayers);
KODB_API Tarn::ErrorStatus kodbAnnoAutoScale(KoDbDatabase* database, KoDbObjectId& previousScaleId,
                                             KoDbObjectId& newScaleId);

/// Switches auto-scale off on the calling thread for its lifetime, and may nest; the host's modes stay as they are,
/// and other threads scale as those modes say.
class KODB_API KoDbDisableAnnoAutoScale
{
public:
    KoDbDisableAnnoAutoScale();
    ~KoDbDisableAnnoAutoScale();
    KoDbDisableAnnoAutoScale(const KoDbDisableAnnoAutoScale&) = delete;
    KoDbDisableAnnoAutoScale& operator=(const KoDbDisableAnnoAutoScale&) = delete;
};

/// Pins the current annotation scale of the database to the scale of a context data for its lifetime.
class KODB_API KoDbAnnoScaleContextLock
{
public:
    KoDbAnnoScaleContextLock(KoDbDatabase* database, const KoDbObjectContextData* data);
    ~KoDbAnnoScaleContextLock();
    KoDbAnnoScaleContextLock(const KoDbAnnoScaleContextLock&) = delete;
    KoDbAnnoScaleContextLock& operator=(const KoDbAnnoScaleContextLock&) = delete;

private:
    KoDbObjectContextCollection* mCollection = nullptr;
    bool mLocked = false;
};

/// The ids of the scales in use in the database: eNoDatabase without a database, eNotApplicable without its
/// annotation-scale collection, else the collection's answer.
KODB_API Tarn::ErrorStatus kodbGetReferencedScales(KoDbDatabase* database, KoArray<KoDbObjectId>& ids);

/// The ratio of the current annotation scale of the database for the object; 1.0 when there is none.
KODB_API double getCurrentAnnoScaleFactor(KoDbDatabase* database, const KoDbObject* object);

namespace kodb {

/// The unit-scale context of the collection (see kodbGetUnitScaleContext), new and the caller's; or null.
KODB_API KoDbAnnotationScale* findUnitScaleContext(const KoDbAnnotationScaleCollection* scales);
/// The scale of an annotative object: its current context, else the 1:1 scale of its database, else the first
/// scale of the list; eNullObjectId when there is none.
KODB_API Tarn::ErrorStatus annotationScaleIdOf(const KoDbObject* object, KoDbObjectId& scaleId);

} // namespace kodb
