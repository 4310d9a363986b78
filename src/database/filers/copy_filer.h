#pragma once

#include <kodb/database/filers/zsf_filer.h>

#include <cstdint>
#include <vector>

class KoDbHandle;

/// Copies objects within the process: the values go raw into a growable byte buffer, ids as addresses, strings
/// with a length form that holds any string, and chunks as copies of their bytes made at the write (so that a
/// caller may free its bytes at once). The copy, undo and shallow-clone filers use it; the undo filer adds its own
/// string and chunk forms.
///
/// 32-bit integers are compact: below 255 one byte, else the byte 255 and four bytes; an address is two of them,
/// low half first. Reads past the written data fail with eFilerError and copy nothing.
class KoDbZsfCopyFiler : public KoDbZsfFiler
{
    KORX_DECLARE_MEMBERS(KoDbZsfCopyFiler);

public:
    KoDbZsfCopyFiler();
    ~KoDbZsfCopyFiler() override;

#include "database/filers/zsf_filer_operations.inc"
    Tarn::ErrorStatus readAddress(void** address) override;
    Tarn::ErrorStatus writeAddress(const void* address) override;

    /// Empties the buffer and rewinds; the status returns to eOk unless it is eOutOfMemory.
    void reset();
    /// Moves to the start for reading what was written.
    void rewind()
    {
        mPosition = 0;
    }
    std::uint32_t size() const
    {
        return static_cast<std::uint32_t>(mBytes.size());
    }
    const std::uint8_t* data() const
    {
        return mBytes.data();
    }

protected:
    Tarn::ErrorStatus writeRaw(const void* bytes, std::size_t count);
    Tarn::ErrorStatus readRaw(void* bytes, std::size_t count);
    Tarn::ErrorStatus writeCompact(std::uint32_t value);
    Tarn::ErrorStatus readCompact(std::uint32_t& value);

private:
    std::vector<std::uint8_t> mBytes;
    std::size_t mPosition = 0;
    Tarn::ErrorStatus mStatus = Tarn::eOk;
};

/// A copy filer for shallow clones; it answers the copy filer's class.
class KoDbZsfShallowCloneFiler : public KoDbZsfCopyFiler
{
public:
    KoRxClass* isA() const override;
};
