// The clone reactor that carries the settings of blocks into their clones.

#include "parametric/dynblocks/references/reactors/block_data_clone_reactor.h"
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/event.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/parametric/dynblocks/block_representation.h>

#include <new>
#include <vector>

#include "parametric/dynblocks/references/reference_imp.h"

KoDbBlockTableRecordDataReactor::KoDbBlockTableRecordDataReactor() = default;

KoDbBlockTableRecordDataReactor::~KoDbBlockTableRecordDataReactor()
{
    if (mListening)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->removeReactor(this);
}

void KoDbBlockTableRecordDataReactor::useBegins()
{
    clearBlockInfo();
    mBusy = false;
    mCloned = false;
    if (!mListening)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj()) {
            broadcaster->addReactor(this);
            mListening = true;
        }
}

void KoDbBlockTableRecordDataReactor::useEnds()
{
    // Pairs told after the clone ended (the block that an insert made) are served as the use ends. This runs as
    // the clone's scope closes, where nothing may be thrown: settings that find no memory stay uncopied.
    try {
        if (mCloned)
            copyBlockSettings(mContext);
    } catch (const std::bad_alloc&) {
    }
    mCloned = false;
    if (mListening)
        if (KoDbEventImp* broadcaster = KoDbEventImp::koDbEventObj())
            broadcaster->removeReactor(this);
    mListening = false;
    clearBlockInfo();
}

void KoDbBlockTableRecordDataReactor::abortDeepClone(KoDbIdMapping&)
{
    clearBlockInfo();
    mCloned = false;
}

// A source that the destination answered with a namesake of its own: the pair hook named the two.
bool KoDbBlockTableRecordDataReactor::keptByDestination(KoDbObjectId source, KoDbObjectId destination) const
{
    const KoArray<KoDbObjectId>& duplicates = duplicateBlocks();
    for (int at = 0; at + 2 < duplicates.length(); at += 3)
        if (duplicates[at] == source && duplicates[at + 1] == destination)
            return true;
    return false;
}

// The copies take their sources' settings. A space that an insert fills is the destination's own and keeps its
// settings; the space of a drawing that a wblock writes is made for the source and takes them.
void KoDbBlockTableRecordDataReactor::copyBlockSettings(KoDb::DeepCloneType context)
{
    const bool writesDrawing = context == KoDb::kCloneWblock || context == KoDb::kCloneWblockObjects;
    const KoArray<KoDbObjectId>& sources = sourceBlocks();
    const KoArray<KoDbObjectId>& copies = destinationBlocks();
    for (int at = 0; at < sources.length() && at < copies.length(); ++at) {
        if (sources[at] == copies[at] || keptByDestination(sources[at], copies[at]))
            continue;
        const KoDbObjectPointer<KoDbBlockTableRecord> source(sources[at], KoDb::kForRead);
        if (source.status() != Tarn::eOk)
            continue;
        const KoDbObjectPointer<KoDbBlockTableRecord> copy(copies[at], KoDb::kForWrite);
        if (copy.status() != Tarn::eOk || (copy->isLayout() && !writesDrawing))
            continue;
        (void)copy->setExplodable(source->explodable());
        (void)copy->setBlockScaling(source->blockScaling());
        (void)copy->setBlockInsertUnits(source->blockInsertUnits());
    }
    clearBlockInfo();
}

// A copied reference whose definition came along is rebuilt from the copied definition; one whose definition the
// destination kept of its own goes back to that definition, whose graph is not the one it was evaluated with.
void KoDbBlockTableRecordDataReactor::updateCopiedRepresentations(KoDbIdMapping& idMap)
{
    KoDbBlockRepresentation* representation = kodb::dynblocks::blockRepresentation();
    if (!representation)
        return;
    struct Copied
    {
        KoDbObjectId reference;
        bool keptDefinition;
    };
    std::vector<Copied> copied;
    KoDbIdMappingIter walk(idMap);
    for (walk.start(); !walk.done(); walk.next()) {
        KoDbIdPair pair;
        if (!walk.getMap(pair) || !pair.isCloned() || pair.value().isNull())
            continue;
        const KoDbObjectPointer<KoDbBlockReference> source(pair.key(), KoDb::kForRead);
        if (source.status() != Tarn::eOk || !representation->hasRepresentation(source.object()))
            continue;
        KoDbIdPair definition(representation->originalBlockTableRecord(source.object()), KoDbObjectId(), false, false,
                              false);
        if (definition.key().isNull() || !idMap.compute(definition) || definition.value().isNull())
            continue;
        copied.push_back({pair.value(), !definition.isCloned()});
    }
    for (const Copied& each : copied) {
        KoDbObjectPointer<KoDbBlockReference> copy(each.reference, KoDb::kForWrite);
        if (copy.status() != Tarn::eOk || !representation->hasRepresentation(copy.object()))
            continue;
        if (each.keptDefinition)
            (void)representation->destroyRepresentation(copy.object());
        else
            (void)representation->refreshRepresentation(copy.object());
    }
}

void KoDbBlockTableRecordDataReactor::endDeepClone(KoDbIdMapping& idMap)
{
    if (mBusy)
        return;
    mBusy = true;
    mCloned = true;
    mContext = idMap.deepCloneContext();
    copyBlockSettings(mContext);
    updateCopiedRepresentations(idMap);
    mBusy = false;
}
