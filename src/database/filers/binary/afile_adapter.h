#pragma once

#include "database/filers/binary/memory_filer.h"

class AFILE;

/// Presents a buffered stream as a binary filer, for the records of the undo file that belong to the database
/// rather than to one object. Integers of 32, 16 and 8 bits and strings travel as raw little-endian bytes; every
/// other operation is the dummy filer's. A short transfer answers eFilerError.
///
/// A string is its count of 16-bit units and the units, without a terminator. The count takes 16 bits; a string
/// of 65,535 units or more writes 0xFFFF and then the count in 32 bits, so that no length puts the stream out of
/// step. The stream is not owned.
class AFileAdapter : public KoDbDummyZsfFiler
{
public:
    explicit AFileAdapter(AFILE* file) : mFile(file) {}

    /// It carries undo records.
    KoDb::FilerType filerType() const override { return KoDb::kUndoFiler; }

    Tarn::ErrorStatus readInt32(std::int32_t* value) override;
    Tarn::ErrorStatus writeInt32(std::int32_t value) override;
    Tarn::ErrorStatus readUInt32(std::uint32_t* value) override;
    Tarn::ErrorStatus writeUInt32(std::uint32_t value) override;
    Tarn::ErrorStatus readInt16(std::int16_t* value) override;
    Tarn::ErrorStatus writeInt16(std::int16_t value) override;
    Tarn::ErrorStatus readUInt16(std::uint16_t* value) override;
    Tarn::ErrorStatus writeUInt16(std::uint16_t value) override;
    Tarn::ErrorStatus readUInt8(std::uint8_t* value) override;
    Tarn::ErrorStatus writeUInt8(std::uint8_t value) override;
    Tarn::ErrorStatus readString(KoString& value) override;
    /// For a count of 0 the output is left as it was; otherwise it receives a malloc'ed, terminated copy.
    Tarn::ErrorStatus readString(char16_t** value) override;
    Tarn::ErrorStatus writeString(const KoString& value) override;
    Tarn::ErrorStatus writeString(const char16_t* value) override;

private:
    Tarn::ErrorStatus transferIn(void* bytes, std::size_t count);
    Tarn::ErrorStatus transferOut(const void* bytes, std::size_t count);

    AFILE* mFile;
};
