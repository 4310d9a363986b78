#pragma once

// The body of a block's appends, made in line in each: the ordinary append and the append of a part that keeps its
// values.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/entities/entity.h>

#include "blocks/records/block_table/block_table_record_imp.h"
#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"

namespace {

// Each append is its own copy of the body, with no test or call added for the choice. A part of known class skips
// the questions about its class and keeps its values.
template <bool kKnownPart>
[[gnu::always_inline]] inline Tarn::ErrorStatus appendToRecord(KoDbImpBlockTableRecord& state, KoDbObjectId& id,
                                                               KoDbEntity* entity)
{
    id.setNull();
    if (!entity)
        return Tarn::eNullEntityPointer;
    state.assertWriteEnabled(0, 0);
    if (entity->imp()->stub())
        return Tarn::eAlreadyInDb;
    KoDbBlockSpace& space = state.entities();
    Tarn::ErrorStatus status = Tarn::eOk;
    if (space.isInDatabase()) {
        if (!kKnownPart && kodb::space::isRefusedInBlockSpace(entity))
            return Tarn::eIllegalEntityType;
        KoDbImpDatabase* database = state.databaseImp();
        if (!database)
            return Tarn::eNoDatabase;
        if (!database->writeAllowed())
            return Tarn::eLockViolation;
        KoDbStub* stub = nullptr;
        if constexpr (kKnownPart)
            status = space.appendKeepingValues(stub, entity, database->issueKoDbHandle());
        else
            status = space.appendCheckedWithHandle(stub, entity, database->issueKoDbHandle());
        if (status == Tarn::eOk)
            id = stub;
    } else {
        status = space.appendKoDbEntity(entity);
    }
    if (!kKnownPart && status == Tarn::eOk && !state.isSpace() && kodb::space::isAttributeDefinitionEntity(entity))
        state.setHasAttributeDefinitions(true);
    return status;
}

} // namespace
