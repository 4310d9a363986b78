#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/platform/export.h>

/// Hears, while a clone between drawings runs, which block of the source became which block of the destination:
/// what dynamic blocks need to carry their representations along.
class KODB_API KoDbBlockCloneReactor
{
public:
    virtual ~KoDbBlockCloneReactor();
    /// Records the pair; the base appends them to its two lists.
    virtual void addBlockInfo(KoDbObjectId source, KoDbObjectId destination);
    const KoArray<KoDbObjectId>& sourceBlocks() const { return mSources; }
    const KoArray<KoDbObjectId>& destinationBlocks() const { return mDestinations; }
    void clearBlockInfo();
    /// Records three block records that became duplicates of one another (a block merged into a namesake: the
    /// record listed, the record worked on, the one kept); the base appends the three to its list.
    virtual void addDuplicateBlockIds(KoDbObjectId first, KoDbObjectId second, KoDbObjectId third);
    const KoArray<KoDbObjectId>& duplicateBlocks() const { return mDuplicates; }
    /// Told when the reactor is registered for a clone, and when it is taken off again after it; the base keeps
    /// its lists for the caller to read.
    virtual void useBegins();
    virtual void useEnds();

private:
    KoArray<KoDbObjectId> mSources{0, 8};
    KoArray<KoDbObjectId> mDestinations{0, 8};
    KoArray<KoDbObjectId> mDuplicates{0, 8};
};

/// Installs the reactor that dynamic blocks register for each clone between drawings in place of all installed
/// before (null for none); the caller keeps it. Thread rule: set while no clone runs.
KODB_API void kodbSetDynamicBlockCloneReactor(KoDbBlockCloneReactor* reactor);
/// Installs one more such reactor beside those installed; nothing for null or one installed already.
KODB_API void kodbAddDynamicBlockCloneReactor(KoDbBlockCloneReactor* reactor);
/// Registers the installed reactors for the time of a clone, and takes them off again; clones within clones nest.
KODB_API void kodbiRegDynaBlockCloneReactor();
KODB_API void kodbiUnregDynaBlockCloneReactor();

/// Keeps the installed reactors registered while it lives.
class KoDbBlockCloneReactorScope
{
public:
    KoDbBlockCloneReactorScope() { kodbiRegDynaBlockCloneReactor(); }
    ~KoDbBlockCloneReactorScope() { kodbiUnregDynaBlockCloneReactor(); }
    KoDbBlockCloneReactorScope(const KoDbBlockCloneReactorScope&) = delete;
    KoDbBlockCloneReactorScope& operator=(const KoDbBlockCloneReactorScope&) = delete;
};
/// Tells every registered reactor that the source block became the destination block; nothing while none is.
KODB_API void kodbiAddBlockInfo(KoDbObjectId source, KoDbObjectId destination);
/// Tells every registered reactor of three block records that became duplicates; nothing while none is.
KODB_API void kodbiAddDuplicateBTRIds(KoDbObjectId first, KoDbObjectId second, KoDbObjectId third);
