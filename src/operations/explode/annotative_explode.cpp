/*
 * Answers whether a drawing holds annotative content, and takes a block reference apart until none
 * of its pieces is a block reference. The first question looks at the recomposition record and
 * then at the block table, closing each object it opened for read. The explode recurses through
 * nested references, keeps its pieces in local lists, and moves them to the caller's list once
 * nothing is left to take apart. Layer "0" is settled on the way down, so a piece gets its final
 * layer before the reference around it is gone.
 */
#include <kodb/objects/scales/annotative_content.h>

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/tables/styles/table_style.h>

#include "database/entities/exploded_pieces.h"
#include "operations/composition/recompose_record.h"

namespace {

using kodb::recompose::kRecomposeKey;

// Whether the recomposition record names an object that is not a table style.
bool recomposesMoreThanTableStyles(KoDbDatabase& database)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, database.namedObjectsDictionaryId(), KoDb::kForRead, KoDbDictionary::desc()) !=
        Tarn::eOk)
        return false;
    KoDbObjectId recordId;
    // The dictionary is closed before the answer is looked at, so neither outcome leaves it open.
    const bool found = KoDbDictionary::cast(object)->getAt(kRecomposeKey, recordId) == Tarn::eOk;
    (void)object->close();
    if (!found || kodbOpenKoDbObject(object, recordId, KoDb::kForRead) != Tarn::eOk)
        return false;
    resbuf* chain = nullptr;
    if (auto* record = KoDbXrecord::cast(object))
        (void)record->rbChain(&chain, &database);
    (void)object->close();
    bool more = false;
    // Items of another code, names that give no object and objects that do not open are passed
    // over. A chain of two table styles and one other object answers true at the third.
    for (const resbuf* item = chain; item && !more; item = item->rbnext) {
        KoDbObjectId id;
        if (item->restype != kodb::recompose::kObjectIdCode || kodbGetObjectId(id, item->resval.rlname) != Tarn::eOk ||
            id.isNull())
            continue;
        KoDbObject* marked = nullptr;
        if (kodbOpenKoDbObject(marked, id, KoDb::kForRead) != Tarn::eOk)
            continue;
        more = !marked->isKindOf(KoDbTableStyle::desc());
        (void)marked->close();
    }
    koutRelRb(chain);
    return more;
}

bool anyAnnotativeBlock(KoDbDatabase& database)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, database.blockTableId(), KoDb::kForRead, KoDbSymbolTable::desc()) != Tarn::eOk)
        return false;
    KoDbSymbolTableIterator* iterator = nullptr;
    bool found = false;
    if (KoDbSymbolTable::cast(object)->newIterator(iterator) == Tarn::eOk && iterator) {
        // A record that does not open is skipped by continue, which still steps the iterator.
        for (; !found && !iterator->done(); iterator->step()) {
            KoDbObjectId id;
            KoDbObject* record = nullptr;
            if (iterator->getRecordId(id) != Tarn::eOk || kodbOpenKoDbObject(record, id, KoDb::kForRead) != Tarn::eOk)
                continue;
            const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(record);
            found = annotative && annotative->annotative(record);
            (void)record->close();
        }
        // The iterator was handed over by newIterator() and is freed here, before the table it
        // walks is closed.
        delete iterator;
    }
    (void)object->close();
    return found;
}

// The pieces of a nested reference are in no database: they keep the layer "0" of the outermost reference's. The
// caller's list owns what reaches it; a shortage deletes every piece that did not.
Tarn::ErrorStatus explodeInto(const KoDbBlockReference& reference, KoDbObjectId layerZero,
                              KoArray<KoDbEntity*>& entities)
{
    // With the reference itself on "0" its pieces stay there. A reference on "Walls" moves a
    // nested one from "0" to "Walls", and that one then moves its own pieces from "0" to "Walls"
    // too; a nested one on "Doors" gives them "Doors".
    const bool referenceOnZero = !layerZero.isNull() && reference.layerId() == layerZero;
    KoArray<KoDbEntity*> pieces;
    KoArray<KoDbEntity*> nested;
    const auto fail = [&](Tarn::ErrorStatus status) {
        kodb::deletePieces(pieces);
        kodb::deletePieces(nested);
        return status;
    };
    // What an explode that cannot be done gives is taken as it is; only a shortage fails the whole, and one let out
    // as std::bad_alloc deletes the pieces too.
    try {
        if (reference.explode(pieces) == Tarn::eOutOfMemory)
            return fail(Tarn::eOutOfMemory);
        // The index advances only past a piece that stays. Of line, reference, arc, the reference
        // at 1 is removed, the arc moves to 1 and is looked at next.
        for (int at = 0; at < pieces.length();) {
            KoDbEntity* piece = pieces[at];
            if (!layerZero.isNull() && !referenceOnZero && piece->layerId() == layerZero)
                (void)piece->setLayer(reference.layerId(), true, false);
            auto* inner = KoDbBlockReference::cast(piece);
            if (!inner) {
                ++at;
                continue;
            }
            // The inner reference is still in the list while it is exploded, so a failure deletes
            // it with the others.
            if (const Tarn::ErrorStatus status = explodeInto(*inner, layerZero, nested); status != Tarn::eOk)
                return fail(status);
            // Taken out of the list before it is deleted, so the list never holds a freed piece.
            pieces.removeAt(at);
            delete inner;
        }
    } catch (...) {
        (void)fail(Tarn::eOutOfMemory);
        throw;
    }
    // Plain pieces go first, those of nested references after them: line, reference to an arc,
    // circle comes out as line, circle, arc.
    for (KoArray<KoDbEntity*>* from : {&pieces, &nested}) {
        for (int at = 0; at < from->length(); ++at) {
            KoDbEntity* piece = (*from)[at];
            (*from)[at] = nullptr;
            // The slot is already empty here, so a later failure cannot delete a piece that the
            // caller's list owns.
            if (!kodb::appendPiece(entities, piece))
                return fail(Tarn::eOutOfMemory);
        }
    }
    return Tarn::eOk;
}

} // namespace

namespace kodb {

bool databaseHasAnnotativeContent(KoDbDatabase* database)
{
    return database && (recomposesMoreThanTableStyles(*database) || anyAnnotativeBlock(*database));
}

Tarn::ErrorStatus explodeNestedBlockReferences(const KoDbBlockReference* reference, KoArray<KoDbEntity*>& entities)
{
    if (!reference)
        return Tarn::eInvalidInput;
    KoDbDatabase* database = reference->database();
    if (!database)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            database = host->workingDatabase();
    // The database serves only to find layer "0"; with none at hand the null id turns the change
    // of layers off.
    return explodeInto(*reference, database ? database->layerZero() : KoDbObjectId::kNull, entities);
}

} // namespace kodb
