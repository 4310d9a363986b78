#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/object.h>

#include <vector>

class KoDbDatabase;

/// The ids of a database's objects that are not written as part of the drawing. The database keeps one such
/// collection, made on the first mark; it is itself non-persistent.
class KoDbImpNonPersistentObjectsCollection : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbImpNonPersistentObjectsCollection);

public:
    KoDbImpNonPersistentObjectsCollection();
    ~KoDbImpNonPersistentObjectsCollection() override;

    bool has(KoDbObjectId id) const;
    /// Adds an id once; removing an id that is not held does nothing.
    void add(KoDbObjectId id);
    void remove(KoDbObjectId id);
    const std::vector<KoDbObjectId>& ids() const { return mIds; }

    /// The count, then the ids as soft pointers. A negative count is refused with eFilerError; the ids are taken
    /// one by one, so a count larger than the data stops at the first short read with the filer's status.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;

private:
    std::vector<KoDbObjectId> mIds;
};

namespace kodb {

/// Hides the members of a database's non-persistent objects collection, the collection among them, from a save
/// or an exchange output for as long as it lives: they count as erased, so the writers leave them out. A member
/// that was erased before stays erased after.
class HiddenNonPersistentObjects
{
public:
    explicit HiddenNonPersistentObjects(KoDbDatabase& database);
    ~HiddenNonPersistentObjects();
    HiddenNonPersistentObjects(const HiddenNonPersistentObjects&) = delete;
    HiddenNonPersistentObjects& operator=(const HiddenNonPersistentObjects&) = delete;

private:
    std::vector<KoDbObjectId> mHidden;
};

} // namespace kodb
