#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbBlockElement;
class KoDbBlockTableRecord;
class KoDbDatabase;
class KoDbIdMapping;
class KoDbObjectIdArray;
class KoDbImpBlockElementEntity;

/// The entity that shows a block element while its dynamic block is edited. It mirrors its element: it is made
/// from it, takes its name and alert state from it (sync) and writes its own changes back.
class KODB_API KoDbBlockElementEntity : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbBlockElementEntity);

public:
    ~KoDbBlockElementEntity() override;

    virtual KoString name() const;
    /// eInvalidInput for an empty name.
    virtual Tarn::ErrorStatus setName(const KoString& name);
    /// Takes the element's name and alert state.
    virtual Tarn::ErrorStatus sync(const KoDbBlockElement* element);
    /// The class of the element that the entity stands for.
    virtual KoRxClass* getRxElement() const;
    /// The paired element, through the database's element entity manager; null without one.
    virtual KoDbObjectId getElement() const;
    virtual bool alertOn() const;
    virtual Tarn::ErrorStatus setAlertOn(bool on);
    /// Whether the point lies on the alert marker as last drawn.
    virtual bool alertHitTest(const KoGePoint3d& point) const;
    /// Moves the entity's grips and passes the change to the element.
    virtual Tarn::ErrorStatus moveGripPoints(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset);
    /// The kind's name as users read it.
    virtual KoString type() const;
    /// The point that the alert marker is drawn at.
    virtual KoGePoint3d anchorPoint() const;
    /// The points at which the entity writes its labels, in place of what the list held. eNotApplicable, the list
    /// left alone, for a kind without labels and before the labels are made.
    virtual Tarn::ErrorStatus getLabelPoints(KoGePoint3dArray& points) const;
    /// The hidden style records that the entity's labels are written in, in place of what the list held.
    /// eNotApplicable, the list left alone, for a kind without labels and before the first drawing made them.
    virtual Tarn::ErrorStatus getStyleRecordIds(KoDbObjectIdArray& ids) const;

    Tarn::ErrorStatus getClassID(kodb::platform::Guid* classId) const override;
    /// The stretch points are the grip points: the entity must be open for write, and they move as its grips.
    Tarn::ErrorStatus moveStretchPointsAt(const KoArray<std::int32_t>& indices, const KoGeVector3d& offset) override;
    /// An authoring entity is not copied: the clone is null and the result eOk.
    Tarn::ErrorStatus deepClone(KoDbObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                bool isPrimary = true) const override;
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary = true) const override;
    /// The name and the alert flag; the exchange format carries none of the entity's own fields.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    /// Nothing at all to an entity list, which shows no authoring entity; the entity's common fields otherwise.
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

protected:
    explicit KoDbBlockElementEntity(KoDbImpEntity* imp);
    /// Draws the alert marker while the alert is on.
    bool subWorldDraw(KoGiWorldDraw* draw) override;
    void subViewportDraw(KoGiViewportDraw* draw) override;
};

/// Which way a pair's data is copied when it is made: the entity takes the element's, the element takes the
/// entity's, or nothing is copied.
enum eSyncDirection : std::int32_t {
    kSyncElementToEntity = 0,
    kSyncEntityToElement = 1,
    kSyncNone = 2,
};

/// Listens to the pairs of elements and entities of a database.
class KODB_API KoDbBlockElementEntityReactor
{
public:
    virtual ~KoDbBlockElementEntityReactor();
    virtual void pairAdded(const KoDbBlockElement* element, KoDbObjectId entityId, eSyncDirection direction);
    /// Sent when undo puts a pair back.
    virtual void pairRestored(KoDbObjectId elementId, KoDbObjectId entityId, eSyncDirection direction);
    virtual void pairRemoved(KoDbObjectId elementId, KoDbObjectId entityId);
};

class KoDbBlockElementEntityMgrImp;

/// The pairs of block elements and their authoring entities of one database, while a dynamic block is edited.
/// It keeps both objects of a pair in step and records each pair change so that undo reverses it.
class KODB_API KoDbBlockElementEntityMgr
{
public:
    explicit KoDbBlockElementEntityMgr(KoDbDatabase* database);
    virtual ~KoDbBlockElementEntityMgr();
    KoDbBlockElementEntityMgr(const KoDbBlockElementEntityMgr&) = delete;
    KoDbBlockElementEntityMgr& operator=(const KoDbBlockElementEntityMgr&) = delete;

    std::int32_t getCount() const;
    /// eInvalidInput outside the list.
    Tarn::ErrorStatus getAt(std::int32_t index, KoDbObjectId& element, KoDbObjectId& entity) const;
    KoDbObjectId findEntity(KoDbObjectId element) const;
    KoDbObjectId findElement(KoDbObjectId entity) const;
    /// Appends the ids of every pair, in order; the arrays are not emptied first.
    Tarn::ErrorStatus getAll(KoArray<KoDbObjectId>& elements, KoArray<KoDbObjectId>& entities) const;
    void setBlockTableRecordId(KoDbObjectId blockId);
    KoDbObjectId blockTableRecordId() const;
    /// The reactors are not owned; null is ignored.
    virtual void addReactor(KoDbBlockElementEntityReactor* reactor);
    virtual void removeReactor(KoDbBlockElementEntityReactor* reactor);
    /// Pairs the element with an existing entity and syncs them in the direction.
    Tarn::ErrorStatus addPair(KoDbBlockElement* element, KoDbObjectId entityId, eSyncDirection direction);
    /// Makes the element's authoring entity in the block and pairs the two.
    Tarn::ErrorStatus createPair(KoDbBlockElement* element, KoDbBlockTableRecord* block);
    Tarn::ErrorStatus removePair(KoDbObjectId elementId, KoDbObjectId entityId);
    Tarn::ErrorStatus removeAll();

    KoDbBlockElementEntityMgrImp* imp() const;

private:
    KoDbBlockElementEntityMgrImp* mImp;
};

/// Brings an element and its authoring entity in step: toEntity writes the element (open for read at least) into
/// the entity, which is written even on a locked layer; otherwise the element (open for write) takes the entity's
/// data, an erased entity included. eInvalidInput for no element, eNotInDatabase for one outside a drawing,
/// eNotOpenForRead or eNotOpenForWrite for an element not open as needed, or the status of the open or the sync.
KODB_API Tarn::ErrorStatus kodbiSyncElementAndEntity(KoDbBlockElement* element, KoDbObjectId entityId, bool toEntity);

/// The record of one pair change, kept in the database so that undo and redo replay it.
class KODB_API KoAeEEMgrObj : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoAeEEMgrObj);

public:
    enum Operation : std::uint16_t {
        kNoOperation = 0,
        kBeforeAdd = 1,
        kAfterAdd = 2,
        kBeforeRemove = 3,
        kAfterRemove = 4,
    };

    KoAeEEMgrObj();
    ~KoAeEEMgrObj() override;

    KoDbObjectId elementId() const;
    KoDbObjectId entityId() const;
    Operation operation() const;
    Tarn::ErrorStatus set(KoDbObjectId elementId, KoDbObjectId entityId, Operation operation);

    /// The two ids as hard pointers and the operation; the exchange format carries the object's data only.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

private:
    KoDbObjectId mElementId;
    KoDbObjectId mEntityId;
    Operation mOperation = kNoOperation;
};

/// The database's element entity manager, made on first use; null for a null database.
KODB_API KoDbBlockElementEntityMgr* kodbGetBlockElementEntityMgr(KoDbDatabase* database);
