#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbImpIdBuffer;

/// A persistent object that keeps a long list of ids compactly, in chunks of at most 4096, and files them as
/// soft pointers. Block records and block indexes keep their id lists in such buffers. Reading the ids in
/// ascending index order costs constant time per id.
class KODB_API KoDbIdBuffer : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbIdBuffer);

public:
    /// The first chunk holds `size` ids (0 means 16, at most 4096); each later chunk twice its predecessor's.
    explicit KoDbIdBuffer(std::int32_t size = 16);
    ~KoDbIdBuffer() override;

    /// Appends an id. In a database, a null id or one of another database gives eWrongDatabase.
    Tarn::ErrorStatus add(KoDbObjectId id);
    std::int32_t numIds() const;
    /// The id at an index; the null id outside the buffer. Ids are numbered from the chunk being filled, then
    /// the full chunks from the oldest.
    KoDbObjectId id(std::int32_t index) const;
    using KoDbObject::id;
    /// Replaces the id at an index: eOutOfRange.
    Tarn::ErrorStatus setAt(std::int32_t index, KoDbObjectId id);
    /// Removes the null ids; the order within a chunk is not kept.
    void compact();

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    KoDbImpIdBuffer& buffer() const;
};
