#pragma once

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/ids/id_mapping.h>

#include "database/filers/in_process/copy_filer.h"
#include "database/filers/in_process/owner_filer.h"

#include <memory>

class KoDbObject;

namespace kodb::cloning::detail {
/// Holds the buffer of a clone filer so that it is made before the filer that writes into it.
struct CloneBuffer
{
    KoDbZsfCopyFiler buffer;
};
} // namespace kodb::cloning::detail

/// Carries an object's fields into its deep clone: everything written lands in a memory buffer that the clone
/// reads back, and the owned objects (hard and soft) are queued on the way for the clone to take along.
class KoDbDeepCloneFiler : protected kodb::cloning::detail::CloneBuffer, public KoDbOwnerFiler
{
    KORX_DECLARE_MEMBERS(KoDbDeepCloneFiler);

public:
    KoDbDeepCloneFiler() : KoDbOwnerFiler(buffer) {}
    KoDb::FilerType filerType() const override { return mMoving ? KoDb::kIdFiler : KoDb::kDeepCloneFiler; }
    /// Back to an empty buffer and queue.
    void clear();
    /// Files an object as the owned-id filer does, queueing what it owns; the filer is one for clones again after.
    Tarn::ErrorStatus fileOwnedIdsOf(const KoDbObject& object);

protected:
    /// While a clone is moved instead of copied its filing sees the owned-id filer's type.
    friend Tarn::ErrorStatus kodbCloneObjectGuts(KoRxObject*, KoDbObject*&, KoDbIdMapping&, KoDbDeepCloneFiler&,
                                                 const KoDbObject*, bool, bool);
    bool mMoving = false;
};

/// The filer of a wblock clone: it follows hard references, owned and pointed to, and not soft-owned objects.
class KoDbWblockCloneFiler : public KoDbDeepCloneFiler
{
    KORX_DECLARE_MEMBERS(KoDbWblockCloneFiler);

public:
    KoDb::FilerType filerType() const override { return mMoving ? KoDb::kIdFiler : KoDb::kWblockCloneFiler; }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override;
    Tarn::ErrorStatus writeSoftOwnershipId(const KoDbSoftOwnershipId& id) override;
    /// References handed over go in front of those pending, whatever their kind.
    Tarn::ErrorStatus addReferences(KoDbIdRefQueue& queue) override;
};

/// The filer of the translation pass: every id written is replaced by what the id map makes of it, and the
/// object reads itself back only when something changed.
class KoDbIdXlateFiler : public KoDbZsfCopyFiler
{
public:
    explicit KoDbIdXlateFiler(const KoDbIdMapping& map) : mMap(map) {}
    KoDb::FilerType filerType() const override { return KoDb::kIdXlateFiler; }
    Tarn::ErrorStatus writeHardOwnershipId(const KoDbHardOwnershipId& id) override;
    Tarn::ErrorStatus writeSoftOwnershipId(const KoDbSoftOwnershipId& id) override;
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override;
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) override;

    bool changed() const { return mChanged; }
    void clearChanged() { mChanged = false; }
    const KoDbIdMapping& map() const { return mMap; }

private:
    Tarn::ErrorStatus translate(KoDbObjectId id);

    const KoDbIdMapping& mMap;
    bool mChanged = false;
};

/// The filer of a pointer translation over a whole database: hard and soft pointers (as switched on) that have a
/// pair are replaced by its value; ownership ids and ids without a pair stay.
class KoDbPtrXlateFiler : public KoDbZsfCopyFiler
{
public:
    KoDbPtrXlateFiler(const KoDbIdMapping& map, bool hardPointers, bool softPointers)
        : mMap(map), mHardPointers(hardPointers), mSoftPointers(softPointers)
    {}
    KoDb::FilerType filerType() const override { return KoDb::kIdXlateFiler; }
    Tarn::ErrorStatus writeHardPointerId(const KoDbHardPointerId& id) override;
    Tarn::ErrorStatus writeSoftPointerId(const KoDbSoftPointerId& id) override;

    bool changed() const { return mChanged; }
    void clearChanged() { mChanged = false; }

private:
    Tarn::ErrorStatus translate(KoDbObjectId id, bool on);

    const KoDbIdMapping& mMap;
    bool mHardPointers;
    bool mSoftPointers;
    bool mChanged = false;
};

namespace kodb::cloning {

/// The filers kept for reuse between clones, three of each kind. take makes a new one when none is kept;
/// release drains the filer, rewinds it and keeps it when a slot is free (else deletes it), and answers status.
std::unique_ptr<KoDbDeepCloneFiler> takeDeepCloneFiler();
std::unique_ptr<KoDbDeepCloneFiler> takeWblockCloneFiler();
Tarn::ErrorStatus releaseCloneFiler(std::unique_ptr<KoDbDeepCloneFiler> filer, Tarn::ErrorStatus status);
/// Deletes every kept filer; the end and the abort of a clone do.
void emptyCloneFilerCaches();

} // namespace kodb::cloning

/// Makes the clone of one object (see the clone operations): copies (or, when inserting, moves) it into the
/// destination through the filer, records the pair and sets the owner; a primary clone placed in a block is
/// appended to it. owner is an object, or for a wblock a database.
Tarn::ErrorStatus kodbCloneObjectGuts(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                      KoDbDeepCloneFiler& filer, const KoDbObject* source, bool isPrimary, bool deep);
