#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbDatabase;
class KoCmColor;
class KoDbEntity;
class KoDbObject;
class KoDbObjectId;
class KoDbObjectIterator;
struct erstruc;

/// Conversions between legacy entity records and entities of the class model, for the old-release readers.
class KODB_API KoDbSystemInternals
{
public:
    /// The registered name of the class of a record, chosen by its kind and, for some kinds, its flags and counts;
    /// null when the kind has no class (also a dimension record whose dimension type is none of 0 to 6).
    static const char16_t* classNameOfRecord(const erstruc& record);

    /// Makes an entity of the record's class and fills it from the record. eIllegalEntityType, with no entity,
    /// when the record has no class; eNotImplementedYet when the class is not registered in this process.
    static Tarn::ErrorStatus newKoDbEntityFromErstruc(KoDbEntity*& entity, const erstruc& record);

    /// Fills an existing entity from a record. An entity of another class than the record's is replaced first:
    /// a new entity of the record's class takes over its identity, and the caller's pointer then names it. A null
    /// entity is a fatal misuse.
    static Tarn::ErrorStatus copyEToKoDbEntity(const erstruc& record, KoDbEntity*& entity);

    /// Writes a dimension into a record through its own part of the record: eNullObjectPointer for none,
    /// eNotThatKindOfClass for an entity that is no dimension.
    static Tarn::ErrorStatus copyKoDbDimEntityToE(const KoDbEntity* dimension, erstruc& record);

    /// A new document database holding the default drawing, which the caller deletes with delKoDbDatabase; null
    /// when it cannot be made.
    static KoDbDatabase* newKoDbDatabase();
    static void delKoDbDatabase(KoDbDatabase* database);
    /// A new walk over every entry that an object owns (the entities of a block, the vertices of a polyline),
    /// which the caller deletes; null for a null object. The IfNonEmpty form answers null too when nothing but
    /// erased entries is there.
    static KoDbObjectIterator* newKoDbObjectIterator(const KoDbObject* object);
    static KoDbObjectIterator* newKoDbObjectIteratorIfNonEmpty(const KoDbObject* object);
};

/// Internal setters of single entity properties: no open-state check, notification or undo.
KODB_API void kodbiSLW(KoDbEntity* entity, std::int32_t lineWeight);
KODB_API void kodbiSLOD(KoDbEntity* entity, KoDbObjectId layerId);
KODB_API void kodbiSLTOD(KoDbEntity* entity, KoDbObjectId linetypeId);
KODB_API void kodbiSPSNOD(KoDbEntity* entity, KoDbObjectId plotStyleId);
/// A scale of exactly 1.0 gives the entity's slot back.
KODB_API void kodbiSLTSOD(KoDbEntity* entity, double scale);
/// Stores the colour without the checks of setColor (a named colour still goes to the colour dictionary);
/// the status of storing it.
KODB_API Tarn::ErrorStatus kodbiSC(KoDbEntity* entity, const KoCmColor& color);

/// One place where an entity waits while a conversion that may fail is under way. Parking into a full place
/// deletes the entity at once; discarding deletes the parked one.
KODB_API void kodbParkEntity(KoDbEntity* entity);
KODB_API void kodbDiscardParkedEntity();
