// The form a multiline takes in files of releases that have no multilines: a reference to an anonymous block of
// its pieces.

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline.h>

#include <memory>

// Explodes the multiline, puts the pieces into a new block of its database and hands back a
// reference to that block. The pieces belong to this function until the block takes them one by
// one, so the early exits delete those left over. On failure the replacement stays null. On
// success the caller receives a new reference that has not been added to a database here.
Tarn::ErrorStatus explodeMlineToBlock(KoDbMline* mline, KoDbBlockReference*& replacement)
{
    replacement = nullptr;
    if (!mline)
        return Tarn::eNullObjectPointer;
    KoDbDatabase* database = mline->database();
    if (!database)
        return Tarn::eNoDatabase;
    KoArray<KoDbEntity*> pieces;
    Tarn::ErrorStatus status = mline->explode(pieces);
    // Pieces that no block took are deleted when this ends.
    auto release = [&](int from) {
        for (int i = from; i < pieces.length(); ++i)
            delete pieces[i];
    };
    if (status != Tarn::eOk) {
        // The array may hold pieces even when exploding failed.
        release(0);
        return status;
    }
    KoDbBlockTable* object = nullptr;
    if ((status = kodbOpenKoDbObject(object, database->blockTableId(), KoDb::kForWrite)) != Tarn::eOk) {
        release(0);
        return status;
    }
    auto block = std::make_unique<KoDbBlockTableRecord>();
    (void)block->setName(u"*U");
    KoDbObjectId blockId;
    status = object->add(blockId, block.get());
    (void)object->close();
    if (status != Tarn::eOk) {
        release(0);
        return status;
    }
    // The table took the record when add succeeded, so the unique pointer must let go of it; on a
    // failed add it deletes the record instead.
    KoDbBlockTableRecord* record = block.release();
    for (int i = 0; i < pieces.length(); ++i) {
        KoDbObjectId pieceId;
        if ((status = record->appendKoDbEntity(pieceId, pieces[i])) != Tarn::eOk) {
            // With five pieces and the third refused, i is 2: pieces 2 to 4 are deleted, while 0
            // and 1 already belong to the block.
            release(i);
            break;
        }
        (void)pieces[i]->close();
    }
    (void)record->close();
    if (status != Tarn::eOk)
        return status;
    // The pieces keep their coordinates inside the block, so an insertion at the origin leaves
    // them in place.
    replacement = new KoDbBlockReference(KoGePoint3d(0.0, 0.0, 0.0), blockId);
    return Tarn::eOk;
}
