#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

#include <cstdint>

/// A persistent, unordered set of ids of its own database, filed as soft pointers. The field list of a database
/// is one. Only drawing files and undo records carry the members: copies, clones, translations and purges see the
/// common data alone, so that a translation pass leaves the set as it is.
class KODB_API KoDbIdSet : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbIdSet);

public:
    KoDbIdSet();
    ~KoDbIdSet() override;

    /// False for a member already present or, in a database, an id of another database.
    bool add(KoDbObjectId id);
    /// False when the id is no member.
    bool remove(KoDbObjectId id);
    bool contains(KoDbObjectId id) const;
    void clear();
    std::int32_t count() const;

    /// The members in the order of their handles, which files also keep, so that the same drawing gives the same
    /// order on every run; the null id after the last.
    KoDbObjectId first() const;
    KoDbObjectId next(KoDbObjectId after) const;

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
    /// Replays the set's own steps (opcode 0 adds the id back, 1 removes it); other classes go to the base.
    Tarn::ErrorStatus applyPartialUndo(KoDbZsfFiler* filer, KoRxClass* recordClass) override;

    /// The members' storage, for the implementation.
    struct Members;

private:
    Members& members() const;
    /// Records the partial-undo step that reverses a change of the members.
    void recordStep(std::int16_t step, KoDbObjectId id);
};
