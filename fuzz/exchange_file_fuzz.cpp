// Feeds any bytes to the exchange-file reader, text or binary as the bytes say. A drawing that reads must draw,
// audit, and write again as an exchange file and as a drawing file. Before that it goes where a host takes a drawing
// it has just read: each dimension of model space lays out its block again, the fields of model space are
// evaluated, and every entity there is exploded.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/database/core/database.h>
#include <kodb/fields/objects/field.h>
#include <kodb/fields/objects/field_evaluation.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

namespace {

void explodeAndRecompute(KoDbDatabase& database)
{
    KoDbBlockTableRecord* space = nullptr;
    if (kodbOpenKoDbObject(space, database.currentSpaceId(), KoDb::kForRead) != Tarn::eOk)
        return;
    KoDbBlockTableRecordIterator* entities = nullptr;
    if (space->newIterator(entities) == Tarn::eOk) {
        std::unique_ptr<KoDbBlockTableRecordIterator> each(entities);
        for (; !each->done(); each->step()) {
            KoDbEntity* entity = nullptr;
            if (each->getEntity(entity, KoDb::kForRead) != Tarn::eOk)
                continue;
            KoArray<KoDbEntity*> pieces;
            (void)entity->explode(pieces);
            for (KoDbEntity* piece : pieces)
                delete piece;
            if (KoDbDimension* dimension = KoDbDimension::cast(entity); dimension && entity->upgradeOpen() == Tarn::eOk)
                (void)dimension->recomputeDimBlock(true);
            (void)entity->close();
        }
    }
    const KoDbObjectId spaceId = space->objectId();
    (void)space->close();
    (void)kodbEvaluateFields(spaceId, KoDbField::kDemand, nullptr, nullptr, &database, KoFd::kEvalRecursive);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    const std::u16string input = kodbfuzz::writeInput("input.ztx", data, size);
    KoDbDatabase database(false, true);
    if (database.ztxIn(input.c_str()) != Tarn::eOk)
        return 0;
    explodeAndRecompute(database);
    kodbfuzz::drawAndAudit(database);
    (void)database.ztxOut(kodbfuzz::outputPath("again.ztx").c_str());
    (void)database.saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
    return 0;
}
