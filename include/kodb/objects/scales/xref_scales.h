#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoDbAnnotationScale;
class KoDbDatabase;
class KoDbObject;
class KoDbObjectContextData;

/// The scale of an attached external reference's database that stands for a scale of another database: the one
/// there that matches its id, else a copy added to the reference's scale list (renamed "name_n" when its name is
/// taken, remembering the name it had). `xrefScale` receives a new annotation scale that the caller deletes, or
/// null when the scale or the reference's list cannot be reached. eWrongDatabase for a database that is no
/// external reference, eInvalidInput for a scale of that database itself, eCopyFailed.
KODB_API Tarn::ErrorStatus kodbUpdateAnnoScaleInXrefDatabase(KoDbDatabase* xrefDatabase,
                                                             const KoDbAnnotationScale* scale,
                                                             KoDbAnnotationScale*& xrefScale);
/// True, with a new annotation scale, when a scale of the database matches the id (directly or by forwarding).
KODB_API bool findAnnotationScaleMatch(KoDbDatabase* database, KoDbObjectId id, KoDbAnnotationScale*& match);
/// Gives the listed objects of the external reference's database the reference's copy of the scale.
KODB_API Tarn::ErrorStatus updateEntitiesInXrefDatabase(KoDbDatabase* xrefDatabase, const KoArray<KoDbObjectId>& ids,
                                                        const KoDbAnnotationScale* scale);
/// Points a context data at the external reference's copy of its scale.
KODB_API Tarn::ErrorStatus updateContextDataInXrefDatabase(KoDbObject* owner, KoDbObjectContextData* data,
                                                           KoDbDatabase* xrefDatabase);
