#pragma once

// The state of the element entity manager.

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>

#include <memory>
#include <vector>

class KoDbDatabase;
class KoDbBlockElementEntityMgrImp;
struct KoDbBlockElementPairState;

/// Keeps the authoring entity of a pair in step with its element, and erases it with the element.
class KoDbBlockElementObjReactor : public KoDbObjectReactor
{
public:
    explicit KoDbBlockElementObjReactor(KoDbBlockElementPairState& state) : mState(state) {}
    void modified(const KoDbObject* object) override;
    void erased(const KoDbObject* object, bool erasing) override;

private:
    KoDbBlockElementPairState& mState;
};

/// Keeps the element of a pair in step with its authoring entity, and takes the element out of its graph when the
/// entity is erased.
class KoDbBlockEntityObjReactor : public KoDbObjectReactor
{
public:
    explicit KoDbBlockEntityObjReactor(KoDbBlockElementPairState& state) : mState(state) {}
    void modified(const KoDbObject* object) override;
    void erased(const KoDbObject* object, bool erasing) override;

private:
    KoDbBlockElementPairState& mState;
};

/// Puts pairs back or takes them away again when the changes of the manager's record are undone or redone.
class KoAeEEMgrObjReactor : public KoDbObjectReactor
{
public:
    explicit KoAeEEMgrObjReactor(KoDbBlockElementEntityMgrImp& manager) : mManager(manager) {}
    void modifyUndone(const KoDbObject* object) override;

    bool busy = false;

private:
    KoDbBlockElementEntityMgrImp& mManager;
};

/// One pair of an element and its entity, with the reactors that keep the two in step.
struct KoDbBlockElementPairState
{
    KoDbBlockElementPairState(KoDbBlockElementEntityMgrImp& owner, KoDbObjectId elementId, KoDbObjectId entityId)
        : manager(owner), element(elementId), entity(entityId), elementReactor(*this), entityReactor(*this)
    {}

    KoDbBlockElementEntityMgrImp& manager;
    KoDbObjectId element;
    KoDbObjectId entity;
    KoDbBlockElementObjReactor elementReactor;
    KoDbBlockEntityObjReactor entityReactor;
    /// Hang the reactor of the element, or of the entity, on it; an object that does not open is left without.
    void attachToElement();
    void attachToEntity();
    bool syncing = false;
    bool elementErasing = false;
    bool entityErasing = false;
    /// Cleared when the pair goes; its reactors then do nothing.
    bool live = true;
};

class KoDbBlockElementEntityMgrImp
{
public:
    explicit KoDbBlockElementEntityMgrImp(KoDbDatabase* database) : database(database), recordReactor(*this) {}

    /// Makes a pair and attaches its reactors to both objects (each open, or opened here).
    KoDbBlockElementPairState& attach(KoDbObjectId element, KoDbObjectId entity, KoDbObject* openElement);
    /// Takes the reactors of a pair off both objects and forgets the pair.
    void detach(KoDbObjectId entity);
    /// Records a pair change in the manager's record object, which the database's undo keeps.
    void record(KoDbObjectId element, KoDbObjectId entity, KoAeEEMgrObj::Operation operation);
    KoDbBlockElementPairState* pairOfEntity(KoDbObjectId entity) const;
    /// Puts a pair back as undo restores it; eInvalidInput for an element without an entity class or null ids.
    Tarn::ErrorStatus restorePair(KoDbObjectId element, KoDbObjectId entity);
    /// Takes a pair away without records.
    Tarn::ErrorStatus removePair(KoDbObjectId element, KoDbObjectId entity, bool silent);

    std::vector<std::unique_ptr<KoDbBlockElementPairState>> pairs;
    /// Pairs that went while one of their objects was open elsewhere, so that their reactors could not be taken
    /// off: kept, doing nothing, until the manager ends with its drawing.
    std::vector<std::unique_ptr<KoDbBlockElementPairState>> retired;
    /// The manager's record of pair changes; null until it is made.
    KoDbObjectId recordId;
    KoDbDatabase* database;
    KoDbObjectId blockTableRecordId;
    std::vector<KoDbBlockElementEntityReactor*> reactors;
    KoAeEEMgrObjReactor recordReactor;
};

class KoDbBlockBasepointParameter;
class KoDbBlockTableRecord;
class KoGeVector3d;

namespace kodb::dynblocks {

/// Shifts the origin of a definition by the vector: its ordinary entities move, and so do the elements paired
/// with parameter entities and with action entities that have a base point or a stretch frame; the base point
/// parameter itself has its point and updated point put back to its definition point, or to the origin with
/// reset. A zero vector changes nothing.
void shiftDefinitionOrigin(KoDbBlockBasepointParameter* basepoint, KoDbObjectId blockId, const KoGeVector3d& offset,
                           bool reset);

} // namespace kodb::dynblocks
