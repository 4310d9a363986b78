#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <span>
#include <vector>

/// An object that carries one block of bytes for another component; older drawings may hold it compressed.
class KODB_API KoYbqBinRecord : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoYbqBinRecord);

public:
    KoYbqBinRecord();
    ~KoYbqBinRecord() override;

    std::span<const std::uint8_t> bytes() const { return mBytes; }
    /// Replaces the bytes by a copy; eOutOfMemory for null bytes with a count.
    Tarn::ErrorStatus setBytes(const std::uint8_t* bytes, std::uint32_t count);
    /// The drawing version of the last filer that read the record.
    std::int32_t readVersion() const { return mVersion; }

    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;

private:
    std::vector<std::uint8_t> mBytes;
    std::int32_t mVersion = 27;
};

namespace kodb {

/// Expands a block packed with 12-bit codes whose strings are entered in a hashed table. False for a block that
/// cannot be expanded: one that ends inside its first code, a code whose chain reaches an entry not in use or
/// runs longer than the table, or an empty one; `out` is then empty.
KODB_API bool expandBinRecordBlock(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out);

} // namespace kodb
