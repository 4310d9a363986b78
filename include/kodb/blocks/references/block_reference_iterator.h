#pragma once

#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoDbBlockReference;
class KoDbBlockTableRecordIterator;
class KoDbEntity;

/// Walks the entities that a block reference shows, wherever it lives: for a reference in a database the entities
/// of its block, erased ones passed over; for one in no database the private copies of the block's entities that
/// the reference keeps (made on first walk). The reference must outlive the walk.
class KODB_API KoDbBlockReferenceEntityIterator
{
public:
    /// A new walk that the caller owns. eInvalidInput for no reference; the status of opening the block, of
    /// walking it or of copying its entities; no walk then.
    static Tarn::ErrorStatus create(const KoDbBlockReference* reference, KoDbBlockReferenceEntityIterator*& iterator);
    ~KoDbBlockReferenceEntityIterator();
    KoDbBlockReferenceEntityIterator(const KoDbBlockReferenceEntityIterator&) = delete;
    KoDbBlockReferenceEntityIterator& operator=(const KoDbBlockReferenceEntityIterator&) = delete;

    void start();
    bool done() const;
    void step();
    /// In a database the entity opened in the mode (for write even on a locked layer), which the caller closes;
    /// else the private copy itself, which stays the reference's. eInvalidInput for a walk that failed to begin.
    Tarn::ErrorStatus getEntity(KoDbEntity*& entity, KoDb::OpenMode mode, bool openErased = false) const;

private:
    explicit KoDbBlockReferenceEntityIterator(const KoDbBlockReference* reference);

    std::unique_ptr<KoDbBlockTableRecordIterator> mBlockIterator;
    const KoDbBlockReference* mReference;
    std::int32_t mPosition = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};
