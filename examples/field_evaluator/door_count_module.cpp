// An extension module that adds a field evaluator: while it is loaded, fields of the evaluator id "ExDoorCount"
// show how many doors the model space of their drawing holds, a door being an arc on the layer "Doors" (its
// swing).

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_engine.h>
#include <kodb/runtime/modules/rx_dynamic_linker.h>
#include <kodb/runtime/modules/rx_module.h>
#include <kodb/symbols/layers/layer_table.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// Ids are compared with this by their text, never by pointer, since a caller's string may lie
// elsewhere.
constexpr const char16_t* kId = u"ExDoorCount";

// The outcome that the evaluator gives a field when the drawing's model space cannot be read.
constexpr std::int32_t kCountFailed = 0x100;

bool isDoorLayer(const KoDbEntity& entity)
{
    KoDbObjectPointer<KoDbLayerTableRecord> layer(entity.layerId(), KoDb::kForRead);
    const char16_t* name = nullptr;
    // The tests run left to right, so the name is asked for only once the layer is open and
    // compared only when there is one. A layer that cannot be read counts as not a door's, and the
    // match is exact, so "doors" does not count.
    return layer.status() == Tarn::eOk && layer->getName(name) == Tarn::eOk && name && std::u16string(name) == u"Doors";
}

// The doors of the drawing's model space; -1 when it cannot be read.
std::int32_t countDoors(KoDbDatabase& database)
{
    KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
    if (blocks.status() != Tarn::eOk)
        return -1;
    KoDbObjectPointer<KoDbBlockTableRecord> model(blocks->modelSpaceId(), KoDb::kForRead);
    KoDbBlockTableRecordIterator* raw = nullptr;
    if (model.status() != Tarn::eOk || model->newIterator(raw) != Tarn::eOk)
        return -1;
    std::unique_ptr<KoDbBlockTableRecordIterator> entities(raw);
    std::int32_t doors = 0;
    for (; !entities->done(); entities->step()) {
        KoDbEntity* entity = nullptr;
        // One entity that does not open fails the whole count, so that a field does not show a
        // number that is too low.
        if (entities->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
            return -1;
        // The cast gives null for anything but an arc and is tested first, so the layer is opened
        // for arcs only.
        doors += KoDbArc::cast(entity) && isDoorLayer(*entity) ? 1 : 0;
        (void)entity->close();
    }
    return doors;
}

// Answers to one id and keeps no state between calls: each evaluation counts the doors afresh.
class DoorCountEvaluator : public KoFdFieldEvaluator
{
public:
    const char16_t* evaluatorId() override { return kId; }
    const char16_t* evaluatorId(KoDbField*) override { return kId; }
    Tarn::ErrorStatus evaluate(KoDbField* field, std::int32_t, KoDbDatabase* database, KoFdFieldResult* result) override
    {
        // The database passed in comes first, then the field's own; with neither, the count is
        // taken as failed.
        KoDbDatabase* drawing = database ? database : field->database();
        const std::int32_t doors = drawing ? countDoors(*drawing) : -1;
        if (doors < 0) {
            (void)result->setEvaluationStatus(kCountFailed, 0, u"the doors cannot be counted");
            // The call itself succeeds even when counting failed; the failure travels in the
            // result's evaluation status.
            return Tarn::eOk;
        }
        const KoFdFieldValue value(doors);
        (void)result->setFieldValue(&value);
        (void)result->setEvaluationStatus(KoDbField::kSuccess);
        return Tarn::eOk;
    }
};

// Hands out a pointer to its own evaluator member, so the pointer is good only while the loader
// lives.
class DoorCountLoader : public KoFdFieldEvaluatorLoader
{
public:
    KoFdFieldEvaluator* getEvaluator(const char16_t* id) override
    {
        return id && std::u16string(id) == kId ? &evaluator : nullptr;
    }
    KoFdFieldEvaluator* findEvaluator(KoDbField* field, const char16_t*& id) override
    {
        // The id is an output as well: it is set to kId on a match and to null otherwise. The null
        // tests come first because a string cannot be built from a null pointer.
        id = field && field->evaluatorId() && std::u16string(field->evaluatorId()) == kId ? kId : nullptr;
        return id ? &evaluator : nullptr;
    }
    DoorCountEvaluator evaluator;
};

// Kept from kInitialise to kUnload, so that the very loader that was registered is taken away
// again.
DoorCountLoader* gLoader = nullptr;

} // namespace

KORX_DEFINE_MODULE_VERSION()

extern "C" KODB_API KoRx::AppRetCode korxEntryPoint(KoRx::AppMsgCode code, void* data)
{
    switch (code) {
    case KoRx::kInitialise:
        (void)korxUnlockApplication(data);
        (void)korxRegisterAppMDIAware(data);
        gLoader = new DoorCountLoader;
        (void)kodbGetFieldEngine()->registerEvaluatorLoader(gLoader);
        return KoRx::kAnswerOk;
    case KoRx::kUnload:
        (void)kodbGetFieldEngine()->unregisterEvaluatorLoader(gLoader);
        // Deleted only after it is unregistered; the other way round the field engine would hold a
        // dangling pointer for a while.
        delete gLoader;
        gLoader = nullptr;
        return KoRx::kAnswerOk;
    default: return KoRx::kAnswerOk;
    }
}
