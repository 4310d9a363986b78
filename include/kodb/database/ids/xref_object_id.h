#pragma once

#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

struct resbuf;

/// Names an object either in the same database (a local id) or inside an external reference: then it holds the
/// id of the reference's block table record in this drawing and the object's handle in the referenced drawing,
/// and is resolved to a real id only when asked. It is an xref id exactly when the handle is not null; the
/// all-zero value is the null xref id.
class KODB_API KoDbXrefObjectId
{
public:
    KoDbXrefObjectId() = default;

    bool isXref() const { return !mHandle.isNull(); }
    bool isNull() const { return mId.isNull() && mHandle.isNull(); }

    Tarn::ErrorStatus setLocalId(KoDbObjectId id);
    Tarn::ErrorStatus setXrefId(KoDbObjectId blockRecordId, const KoDbHandle& handle);
    Tarn::ErrorStatus setNull();
    /// eInvalidXrefObjectId for an xref id.
    Tarn::ErrorStatus getLocalId(KoDbObjectId& id) const;
    /// eInvalidXrefObjectId for a local id.
    Tarn::ErrorStatus getXrefId(KoDbObjectId& blockRecordId, KoDbHandle& handle) const;

    friend bool operator==(const KoDbXrefObjectId& a, const KoDbXrefObjectId& b)
    {
        return a.mId == b.mId && a.mHandle == b.mHandle;
    }

    /// The null id is valid; a local id when it is valid; an xref id when its block record resolves it.
    bool isValid() const;
    /// The real id: a local id as it is; an xref id through the block record's xref database (eNoDatabase when it
    /// is not loaded, eUnknownHandle when the handle is not there).
    Tarn::ErrorStatus resolveObjectId(KoDbObjectId& id) const;

    /// Three items: 330 with the id (or 290 false when it is null), then 90 and 91 with the upper and lower four
    /// bytes of the handle, most significant first. eOutOfMemory.
    Tarn::ErrorStatus serializeToResbuf(resbuf*& first, resbuf*& last) const;
    /// Reads those three items; rest is the item after them. eInvalidInput for a malformed chain.
    Tarn::ErrorStatus serializeFromResbuf(const resbuf* chain, const resbuf*& rest);

private:
    KoDbObjectId mId;
    KoDbHandle mHandle;
};
