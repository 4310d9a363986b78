#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/database/objects/open.h>
#include <kodb/geometry/linear/point3d.h>

#include "blocks/records/entity_lists/space.h"
#include "database/entities/entity_imp.h"

class KoDbSequenceEnd;

/// The implementation base of every entity that owns an ordered chain of sub-entities closed by a sequence end:
/// the old-style polylines and meshes with their vertices, and block references with their attributes. Each
/// concrete class holds its own list and hands it out through subEntities.
///
/// While the header is in no database its list holds the sub-entity objects, which the header owns; when the
/// header joins a database they join with it, in list order, with the header as owner. The sequence end is made
/// on demand and at the first close after a change.
class KoDbImpComplexHeader : public KoDbImpEntity
{
public:
    explicit KoDbImpComplexHeader(KoDbEntity* publicEntity, std::uint16_t constructionFlags = 0);
    ~KoDbImpComplexHeader() override;

    /// The list of the concrete class.
    virtual KoDbSpace& subEntities() = 0;
    const KoDbSpace& subEntities() const { return const_cast<KoDbImpComplexHeader*>(this)->subEntities(); }
    KoDbSpace* subspace() const override { return const_cast<KoDbImpComplexHeader*>(this)->subEntitiesPointer(); }
    /// Whether the object is of this header's sub-entity class.
    virtual bool isValidSubEntity(const KoDbObject* object) const = 0;
    /// Whether the header's records are followed by those of its sub-entities in files.
    virtual bool hasSubEntities() const { return true; }

    /// The sequence end; null while there is none and also for a header that is to have none.
    KoDbObjectId sequenceEndId() const override;
    void setSequenceEndId(KoDbObjectId id) override { mSequenceEnd = id; }
    /// Marks the header as one that has no sequence end and is to get none.
    void setNoSequenceEnd() { mSequenceEnd = KoDbObjectId(KoDbObjectId::Marker::kNone); }
    bool hasNoSequenceEnd() const { return mSequenceEnd.is(KoDbObjectId::Marker::kNone); }
    /// Attaches a sequence end that a reader made; null clears the id.
    void setSubEntEnd(KoDbSequenceEnd* sequenceEnd);
    /// Opens the sequence end, making it first when there is none. eNoDatabase outside a database,
    /// eOwnerNotOpenForWrite or eOwnerNotOpenForRead for a header not open as the mode needs, eNullObjectPointer
    /// for a header that is to have none.
    virtual Tarn::ErrorStatus openSequenceEnd(KoDbSequenceEnd*& sequenceEnd, KoDb::OpenMode mode);

    /// Appends a sub-entity: in a database it gets the next handle (its id comes back), outside one the header
    /// holds it. eNullEntityPointer, eAlreadyInDb, eOwnerNotInDatabase for an entity with an id outside a
    /// database, eIllegalEntityType (the entity stays out of the database).
    Tarn::ErrorStatus appendSubEntity(KoDbObjectId& id, KoDbEntity* entity);
    /// Places a new sub-entity of a database-resident header right after another (null: first). eNoDatabase,
    /// eNullEntityPointer, eAlreadyInDb, eIllegalEntityType, eNotInBlock for an index that is not in this list.
    Tarn::ErrorStatus insertSubEntityAt(KoDbObjectId& id, KoDbObjectId index, KoDbEntity* entity);
    /// The same by objects for a header in no database. eNotApplicable for a database-resident header, and
    /// eKeyNotFound for an index that the list does not hold; the list stays as it was.
    Tarn::ErrorStatus insertSubEntityAfter(const KoDbEntity* index, KoDbEntity* entity);
    /// Takes a sub-entity out of the list of a header in no database: eKeyNotFound when it is not there.
    virtual Tarn::ErrorStatus removeSubEntity(KoDbEntity* entity);
    /// Takes a sub-entity out of the list of a database-resident header, with the undo record of the change.
    virtual Tarn::ErrorStatus removeSubEntityId(KoDbObjectId id);
    /// Takes a sub-entity out in the form the list holds it (the object outside a database, its stub in one),
    /// marking the header changed without undo data. eKeyNotFound when the list does not hold it.
    virtual Tarn::ErrorStatus removeFromSubEntityList(KoDbEntity* entity);

    /// Deletes the sub-entities a header in no database holds; the concrete classes call it in their destructors,
    /// while their list still lives.
    static void deleteHeldSubEntities(KoDbSpace& list);

    void attachToStub(KoDbStub* stub, bool newObject) override;
    Tarn::ErrorStatus closeHook() override;
    /// Replays an edit of the list: the op code, then the ids the list recorded.
    Tarn::ErrorStatus applySubEntityListUndo(KoDbZsfFiler* filer) override;
    /// Passes a sub-entity's change to the header's reactors; the header must be open.
    void propagateModify(const KoDbObject* subObject);
    void recvPropagateModify(const KoDbObject* subObject) override { propagateModify(subObject); }

private:
    KoDbSpace* subEntitiesPointer() { return &subEntities(); }
    Tarn::ErrorStatus makeSequenceEnd();

    KoDbObjectId mSequenceEnd;
    KoGePoint3d mPoint;
};

namespace kodb {

/// The second-pass check of a complex entity's sub-entity list, after the entity's base audit (whose status the
/// caller hands in and which wins when it is not eOk). The list is compacted; an entry whose object cannot be had
/// as the entity's ("unreadable subobject") or whose class the header does not take ("wrong subobject class") is
/// reported and, when fixing, taken out; an object of a wrong class is also marked erased and counted among the
/// audit's erased objects. Answers eOk, eFixedAllErrors or eLeftErrorsUnfixed; the base status in pass one.
Tarn::ErrorStatus auditSubEntities(KoDbImpComplexHeader& header, KoDbEntity& entity, KoDbAuditInfo* info,
                                   Tarn::ErrorStatus base);
/// The end check of a complex entity: its list must hold at least `minimum` live entries, else one error and
/// eUnrecoverableErrors; a sequence end id that names no live sequence end is an error ("Sequence End Null or
/// invalid;"), and a new one is made when fixing ("Replaced", else "Not fixed"). A header that has no sequence end
/// yet is not a finding: it gets one on demand. Answers eOk, eFixedAllErrors or eLeftErrorsUnfixed.
Tarn::ErrorStatus auditSequenceEnd(KoDbImpComplexHeader& header, KoDbEntity& entity, KoDbAuditInfo& info,
                                   std::int64_t minimum);

/// Opens a sub-entity of a complex entity (a vertex) as a `Sub`; the caller closes it. eNullObjectId for a null
/// id, else the open's status (eNotThatKindOfClass for one of another class), leaving `sub` null on failure.
template <class Sub>
Tarn::ErrorStatus openSubEntity(Sub*& sub, KoDbObjectId id, KoDb::OpenMode mode, bool openErased)
{
    sub = nullptr;
    if (id.isNull())
        return Tarn::eNullObjectId;
    KoDbObject* object = nullptr;
    const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, id, mode, Sub::desc(), openErased);
    if (status == Tarn::eOk)
        sub = Sub::cast(object);
    return status;
}

} // namespace kodb
