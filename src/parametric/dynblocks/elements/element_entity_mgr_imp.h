#pragma once

// The state of the element entity manager.

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/parametric/dynblocks/block_element_entity.h>

#include <memory>
#include <vector>

class KoDbDatabase;
class KoDbBlockElementEntityMgrImp;
class KoDbElementEntityPairWatcher;

/// Keeps the authoring entity of a pair in step with its element, and erases it with the element.
class KoDbBlockElementObjReactor : public KoDbObjectReactor
{
public:
    explicit KoDbBlockElementObjReactor(KoDbElementEntityPairWatcher& watcher) : mWatcher(watcher) {}
    void modified(const KoDbObject* object) override;
    void erased(const KoDbObject* object, bool erasing) override;

private:
    KoDbElementEntityPairWatcher& mWatcher;
};

/// Keeps the element of a pair in step with its authoring entity, and takes the element out of its graph when the
/// entity is erased.
class KoDbBlockEntityObjReactor : public KoDbObjectReactor
{
public:
    explicit KoDbBlockEntityObjReactor(KoDbElementEntityPairWatcher& watcher) : mWatcher(watcher) {}
    void modified(const KoDbObject* object) override;
    void erased(const KoDbObject* object, bool erasing) override;

private:
    KoDbElementEntityPairWatcher& mWatcher;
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

struct KoDbElementEntityPair;

/// Watches the two objects of a pair with the reactors that keep them in step. Its construction hangs the
/// element's reactor on the element (the one given open, or opened here) and then the entity's on the entity.
class KoDbElementEntityPairWatcher
{
public:
    KoDbElementEntityPairWatcher(KoDbElementEntityPair& watched, KoDbObject* openElement);
    KoDbElementEntityPairWatcher(const KoDbElementEntityPairWatcher&) = delete;
    KoDbElementEntityPairWatcher& operator=(const KoDbElementEntityPairWatcher&) = delete;

    /// Hang the reactor of the element, or of the entity, on it; an object that does not open is left without.
    void attachToElement();
    void attachToEntity();

    KoDbBlockElementObjReactor elementReactor;
    KoDbBlockEntityObjReactor entityReactor;
    KoDbElementEntityPair& pair;
    /// Set while one side is brought in step with the other, and while the element, or the entity, is erased.
    bool syncing = false;
    bool elementErasing = false;
    bool entityErasing = false;
};

/// One pair of an element and its entity that the manager keeps, with its watcher.
struct KoDbElementEntityPair
{
    KoDbElementEntityPair(KoDbBlockElementEntityMgrImp& owner, KoDbObjectId elementId, KoDbObjectId entityId,
                          KoDbObject* openElement)
        : manager(owner), element(elementId), entity(entityId), watcher(*this, openElement)
    {}

    KoDbBlockElementEntityMgrImp& manager;
    KoDbObjectId element;
    KoDbObjectId entity;
    /// Cleared when the pair goes; its reactors then do nothing.
    bool live = true;
    KoDbElementEntityPairWatcher watcher;
};

class KoDbBlockElementEntityMgrImp
{
public:
    explicit KoDbBlockElementEntityMgrImp(KoDbDatabase* database) : database(database), recordReactor(*this) {}

    /// Makes a pair and attaches its reactors to both objects (each open, or opened here).
    KoDbElementEntityPair& attach(KoDbObjectId element, KoDbObjectId entity, KoDbObject* openElement);
    /// Takes the reactors of a pair off both objects and forgets the pair.
    void detach(KoDbObjectId entity);
    /// Records a pair change in the manager's record object, which the database's undo keeps.
    void record(KoDbObjectId element, KoDbObjectId entity, KoAeEEMgrObj::Operation operation);
    KoDbElementEntityPair* pairOfEntity(KoDbObjectId entity) const;
    /// Puts a pair back as undo restores it; eInvalidInput for an element without an entity class or null ids.
    Tarn::ErrorStatus restorePair(KoDbObjectId element, KoDbObjectId entity);
    /// Takes a pair away without records.
    Tarn::ErrorStatus removePair(KoDbObjectId element, KoDbObjectId entity, bool silent);

    std::vector<std::unique_ptr<KoDbElementEntityPair>> pairs;
    /// Pairs that went while one of their objects was open elsewhere, so that their reactors could not be taken
    /// off: kept, doing nothing, until the manager ends with its drawing.
    std::vector<std::unique_ptr<KoDbElementEntityPair>> retired;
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
