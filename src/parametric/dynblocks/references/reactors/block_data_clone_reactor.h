#pragma once

#include <kodb/database/ids/id_mapping.h>
#include <kodb/parametric/dynblocks/block_clone_reactor.h>
#include <kodb/runtime/classes/rx_event.h>

/// Gives the blocks that a clone between drawings makes the explodable flag, the scaling and the insertion units
/// of their sources when the clone ends, and brings the representations of the dynamic block references it copied
/// up to date. A block that the destination kept in place of a source block keeps its own settings, and so does
/// a space of the destination that an insert fills.
class KODB_API KoDbBlockTableRecordDataReactor : public KoDbBlockCloneReactor, public KoRxEventReactor
{
public:
    KoDbBlockTableRecordDataReactor();
    ~KoDbBlockTableRecordDataReactor() override;
    KoDbBlockTableRecordDataReactor(const KoDbBlockTableRecordDataReactor&) = delete;
    KoDbBlockTableRecordDataReactor& operator=(const KoDbBlockTableRecordDataReactor&) = delete;

    void useBegins() override;
    void useEnds() override;

    void abortDeepClone(KoDbIdMapping& idMap) override;
    void endDeepClone(KoDbIdMapping& idMap) override;

private:
    bool keptByDestination(KoDbObjectId source, KoDbObjectId destination) const;
    void copyBlockSettings(KoDb::DeepCloneType context);
    void updateCopiedRepresentations(KoDbIdMapping& idMap);

    bool mBusy = false;
    bool mListening = false;
    /// Whether a clone of this use ended, and of which kind it was.
    bool mCloned = false;
    KoDb::DeepCloneType mContext = KoDb::kCloneInsert;
};
