#include <kodb/database/core/database.h>
#include <kodb/database/core/test_hooks.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/id_buffer.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/object.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/core/database_imp.h"
#include "database/entities/entity_imp.h"

#include <memory>

namespace {

// Moves a walk off erased objects.
void passErased(KoDbHandleTableIterator& iterator)
{
    while (!iterator.done() && iterator.stub()->isErased())
        (void)iterator.step();
}

class KoDbTestHooksImp final : public KoDbTestHooks
{
public:
    Tarn::ErrorStatus getFontTable(KoDbDatabase* database, KoDbSymbolTable*& table, KoDb::OpenMode mode) override
    {
        KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
        return imp ? imp->getFontTable(table, mode) : Tarn::eNoDatabase;
    }

    Tarn::ErrorStatus getVXTable(KoDbDatabase* database, KoDbSymbolTable*& table, KoDb::OpenMode mode) override
    {
        KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
        return imp ? imp->getVXTable(table, mode) : Tarn::eNoDatabase;
    }

    void databaseState(const KoDbDatabase* database, std::int32_t& fullSave, std::int32_t& indexUpdate,
                       std::int32_t& notificationsOff, std::int32_t& undoRecording, std::int32_t& partiallyOpen,
                       std::int32_t& noDocument, std::uint64_t& handseed) override
    {
        const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
        if (!imp) {
            fullSave = indexUpdate = notificationsOff = undoRecording = partiallyOpen = noDocument = 0;
            handseed = 0;
            return;
        }
        fullSave = imp->fullSaveRequired() ? 1 : 0;
        indexUpdate = imp->indexUpdateRequested() ? 1 : 0;
        notificationsOff = imp->notificationsDisabled() ? 1 : 0;
        undoRecording = imp->undoRecording() ? 1 : 0;
        partiallyOpen = imp->isPartiallyOpened() ? 1 : 0;
        noDocument = imp->hasNoDocument() ? 1 : 0;
        handseed = imp->handseed().value();
    }

    Tarn::ErrorStatus objectState(KoDbObjectId id, std::uint32_t& flags, std::uint64_t& handle,
                                  std::uint64_t& ownerHandle) override
    {
        if (id.isNull())
            return Tarn::eNullObjectId;
        flags = id.stub()->flags();
        handle = id.handle().value();
        const KoDbStub* target = id.stub()->forwarded();
        const KoDbObject* object = target ? target->residentObject() : nullptr;
        ownerHandle = object && !object->ownerId().isNull() ? object->ownerId().handle().value() : 0;
        return Tarn::eOk;
    }

    KoDbHandleTableIterator* newHandleTableIterator(KoDbDatabase* database) override
    {
        KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
        if (!imp)
            return nullptr;
        auto* iterator = new KoDbHandleTableIterator(imp->handleTable());
        iterator->start();
        passErased(*iterator);
        return iterator;
    }

    KoDbStub* iteratorStub(const KoDbHandleTableIterator* iterator) override
    {
        return iterator ? iterator->stub() : nullptr;
    }

    bool iteratorDone(const KoDbHandleTableIterator* iterator) override { return !iterator || iterator->done(); }

    void iteratorStep(KoDbHandleTableIterator* iterator) override
    {
        if (!iterator || iterator->done())
            return;
        (void)iterator->step();
        passErased(*iterator);
    }

    void deleteObject(KoDbObject* object) override { delete object; }

    KoDbObject* objectOf(KoDbObjectId id) override
    {
        if (id.isNull() || (id.stub()->flags() & KoDbStub::kUnappended) != 0)
            return nullptr;
        KoDbObject* object = nullptr;
        return id.stub()->getObject(object) == Tarn::eOk ? object : nullptr;
    }

    KoDbHandle handleOf(KoDbObjectId id) override { return id.isNull() ? KoDbHandle() : id.handle(); }
};

// Thread rule: the hooks and the debugging walk are for a test or a debugger on the thread that uses the drawing.
KoDbTestHooksImp gTestHooks;

std::unique_ptr<KoDbHandleTableIterator> gDebugWalk;

} // namespace

KoDbTestHooks::~KoDbTestHooks() = default;

KoDbTestHooks* kodbKdsVerNo()
{
    return &gTestHooks;
}

Tarn::ErrorStatus DebugUtility::startHandleTableIterator(KoDbDatabase* database)
{
    if (!database)
        return Tarn::eNoDatabase;
    gDebugWalk.reset(gTestHooks.newHandleTableIterator(database));
    return gDebugWalk ? Tarn::eOk : Tarn::eNoDatabase;
}

std::int32_t DebugUtility::nextHandle(KoDbStub*& stub)
{
    if (!gDebugWalk)
        return 0;
    if (gDebugWalk->done()) {
        gDebugWalk.reset();
        return 0;
    }
    stub = gDebugWalk->stub();
    gTestHooks.iteratorStep(gDebugWalk.get());
    return 1;
}

KoDbDatabase* DebugUtility::xDbs(KoDbDatabase* database)
{
    const KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    return imp ? imp->xDbs() : nullptr;
}

std::int32_t DebugUtility::numIds(const KoDbIdBuffer* buffer)
{
    return buffer ? buffer->numIds() : 0;
}

KoDbObjectId DebugUtility::id(const KoDbIdBuffer* buffer, std::int32_t index)
{
    return buffer ? buffer->id(index) : KoDbObjectId::kNull;
}

KoRxClass* DebugUtility::IdBufferDesc()
{
    return KoDbIdBuffer::desc();
}

KoRxClass* DebugUtility::FontTableRecordDesc()
{
    static KoRxClass* slot = nullptr;
    return kodb::keptClass(slot, u"KoDbFontTableRecord");
}

Tarn::ErrorStatus DebugUtility::getNextEntityId(const KoDbEntity* entity, KoDbObjectId& id, bool skipErased)
{
    id = KoDbObjectId::kNull;
    return entity ? static_cast<const KoDbImpEntity*>(entity->imp())->getNextEntityId(id, skipErased, false)
                  : Tarn::eNullEntityPointer;
}

Tarn::ErrorStatus DebugUtility::getPrevEntityId(const KoDbEntity* entity, KoDbObjectId& id, bool skipErased)
{
    id = KoDbObjectId::kNull;
    return entity ? static_cast<const KoDbImpEntity*>(entity->imp())->getPrevEntityId(id, skipErased, false)
                  : Tarn::eNullEntityPointer;
}
