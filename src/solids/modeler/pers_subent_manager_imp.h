#pragma once

#include <kodb/solids/modeler/pers_subent_manager.h>

#include "database/objects/object_imp.h"
#include "solids/modeler/pers_subent_naming.h"

#include <memory>

class KoDbZsfFiler;
class KoDbZtxFiler;

/// Whether the host runs the full modeler, without which persistent naming is off.
bool kodbHostRunsFullModeler();
/// A solid history read from a file reports each step or persistent id it holds; after the read, the ids that
/// nothing reported are purged from the drawing's manager.
void reportPersSubentIdInUse(std::uint32_t id);
/// A mirror of the manager's names in two steps, for a change that must not fail once it has begun: the first
/// records the names for undo as they stand, while the database records undo (std::bad_alloc, with nothing recorded,
/// when memory is short); the second flips the mirrored mark of each object that the ids name, as
/// KoDbPersSubentManager::mirror does, and takes no memory when the ids are in ascending order.
void recordBeforeMirror(KoDbPersSubentManager& manager);
void mirrorRecorded(KoDbPersSubentManager& manager, const KoArray<std::uint32_t>& ids);
namespace kodb {
/// The faces and edges of a body that a persistent id names, as KoDbPersSubentManager::getEntitiesFromPersSubentId;
/// eOutOfMemory, with none listed, when the list could not hold them all.
Tarn::ErrorStatus findEntitiesFromPersSubentId(const KoDbPersSubentManager& manager, std::uint32_t id, const BODY* body,
                                               KoArray<ENTITY*>& entities);
/// The steps that named a face, edge or vertex, as KoDbPersSubentManager::getStepIdsFromEntity; eOutOfMemory, with
/// none listed, when the list could not hold them all.
Tarn::ErrorStatus findStepIdsOfEntity(const KoDbPersSubentManager& manager, const ENTITY* entity, bool all,
                                      KoArray<std::uint32_t>& steps);
/// The faces and edges of a body that a step named, as KoDbPersSubentManager::findEntitiesWithStepId, and those made
/// from the named parts of ids, as findEntitiesMadeFrom; eOutOfMemory, with none listed, when the list could not hold
/// them all.
Tarn::ErrorStatus findEntitiesOfStep(const KoDbPersSubentManager& manager, const BODY* body, std::uint32_t step,
                                     bool all, KoArray<ENTITY*>& entities);
Tarn::ErrorStatus findEntitiesMadeFromIds(const KoDbPersSubentManager& manager, const BODY* body,
                                          const KoArray<std::uint32_t>& ids, KoArray<ENTITY*>& entities);
} // namespace kodb
/// Removes the manager's event listener at clean-up.
void removePersSubentManagerReactor();
/// The step and persistent sub-entity ids that a clone uses through its history, when it is a 3D solid: false for
/// any other object, one that does not open, or a solid whose history does not answer. Defined with the solids.
bool collectClonedNamingData(KoDbObjectId clone, KoArray<std::uint32_t>& stepIds, KoArray<std::uint32_t>& otherIds);
/// Hands the cloner to a cloned 3D solid, whose history takes the images of the ids it holds.
void cloneNamingDataOf(KoDbObjectId clone, KoDbPersSubentManager::KoCloner& cloner);

// The streams through which the book of names is filed: one 32-bit unsigned value at a time.
class KoDbPersSubentManagerZsfOutStream : public PersSubentNaming::OutputStream
{
public:
    explicit KoDbPersSubentManagerZsfOutStream(KoDbZsfFiler* filer = nullptr) : mFiler(filer) {}
    void setFiler(KoDbZsfFiler* filer) { mFiler = filer; }
    void writeUInt32(std::uint32_t value) override;

private:
    KoDbZsfFiler* mFiler;
};

class KoDbPersSubentManagerZsfInStream : public PersSubentNaming::InputStream
{
public:
    explicit KoDbPersSubentManagerZsfInStream(KoDbZsfFiler* filer = nullptr) : mFiler(filer) {}
    std::uint32_t readUInt32() override;

private:
    KoDbZsfFiler* mFiler;
};

/// In the exchange form every value is a group 90.
class KoDbPersSubentManagerZtxOutStream : public PersSubentNaming::OutputStream
{
public:
    explicit KoDbPersSubentManagerZtxOutStream(KoDbZtxFiler* filer) : mFiler(filer) {}
    void writeUInt32(std::uint32_t value) override;

    static constexpr std::int16_t kValueGroup = 90;

private:
    KoDbZtxFiler* mFiler;
};

class KoDbPersSubentManagerZtxInStream : public PersSubentNaming::InputStream
{
public:
    explicit KoDbPersSubentManagerZtxInStream(KoDbZtxFiler* filer) : mFiler(filer) {}
    /// Another group than 90 is a failure.
    std::uint32_t readUInt32() override;

    static constexpr std::int16_t kValueGroup = 90;

private:
    KoDbZtxFiler* mFiler;
};

class KoDbImpPersSubentManager;

/// Gives the book its undo streams: the record being applied, or the manager's undo filer, headed by the
/// manager's class, while its database records undo.
class KoDbPersSubentManagerPartialUndoStreamProvider : public PersSubentNaming::UndoStreamProvider
{
public:
    KoDbPersSubentManagerPartialUndoStreamProvider(KoDbImpPersSubentManager& manager, KoDbZsfFiler* undoRecord)
        : mManager(manager), mUndoRecord(undoRecord), mInput(undoRecord)
    {}
    PersSubentNaming::InputStream* inputStream() override;
    PersSubentNaming::OutputStream* outputStream() override;
    bool failed() const { return mInput.failedToRead() || mOutput.failedToWrite(); }

private:
    KoDbImpPersSubentManager& mManager;
    KoDbZsfFiler* mUndoRecord;
    KoDbPersSubentManagerZsfOutStream mOutput;
    KoDbPersSubentManagerZsfInStream mInput;
};

class KoDbImpPersSubentManager : public KoDbImpObject
{
public:
    explicit KoDbImpPersSubentManager(KoDbPersSubentManager* owner);
    ~KoDbImpPersSubentManager() override;

    KoDbPersSubentManager* owner() const;
    /// Null while the host does not run the full modeler.
    PersSubentNaming::PersSubentManager* naming() const { return mNaming.get(); }

private:
    std::unique_ptr<PersSubentNaming::PersSubentManager> mNaming;
};

/// Made around every change of the book: while the database records undo, the change leaves one undo record.
class KoDbPersSubentManagerUndoTransaction
{
public:
    explicit KoDbPersSubentManagerUndoTransaction(KoDbImpPersSubentManager& manager);
    ~KoDbPersSubentManagerUndoTransaction();
    KoDbPersSubentManagerUndoTransaction(const KoDbPersSubentManagerUndoTransaction&) = delete;
    KoDbPersSubentManagerUndoTransaction& operator=(const KoDbPersSubentManagerUndoTransaction&) = delete;

private:
    KoDbImpPersSubentManager& mManager;
    KoDbPersSubentManagerPartialUndoStreamProvider mProvider;
    bool mActive = false;
};
