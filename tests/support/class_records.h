#pragma once

// One record of one class read alone, past the checksums and structure of the files. A record is led by a byte
// that picks its form: bit 7, exchange groups as text; else a drawing-file record of the version that the low bits
// pick. The class-record fuzz target reads its inputs so, and the test of its seeds reads them the same way.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object.h>

#include "database/filers/binary/memory_filer.h"
#include "formats/ztx/ztx_in_filer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kodb::test {

inline constexpr KoDb::KoDbZsfVersion kRecordVersions[] = {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004,
                                                           KoDb::kZsf2007, KoDb::kZsf2010};

/// A record of the drawing format. From 2007 on it is led by the bit where its references begin (four bytes, low
/// first), as the loader takes it from the record's head.
inline Tarn::ErrorStatus readDrawingRecord(KoDbObject& object, KoDbDatabase& database, std::uint8_t form,
                                           const std::uint8_t* data, std::size_t size)
{
    KoDbMemoryZsfFiler filer(&database);
    const KoDb::KoDbZsfVersion version = kRecordVersions[form % std::size(kRecordVersions)];
    filer.setVersion(version, KoDb::kMReleaseCurrent);
    std::uint32_t dataEnd = 0;
    if (version >= KoDb::kZsf2007) {
        if (size < 4)
            return Tarn::eZsfObjectImproperlyRead;
        dataEnd = static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16) | std::uint32_t{data[3]} << 24;
        data += 4;
        size -= 4;
        // The loader refuses a record whose references would begin past its end.
        if (dataEnd > size * 8)
            return Tarn::eZsfObjectImproperlyRead;
    }
    filer.data().writeBytes(data, static_cast<std::uint32_t>(size));
    (void)filer.data().seekBits(0);
    if (version >= KoDb::kZsf2007) {
        filer.setDataEndBits(dataEnd);
        filer.setHandleStreamMode(true, dataEnd);
        if (!KoDb::kodbIsOlderZsfVersion(version))
            if (const Tarn::ErrorStatus status = filer.locateStringStream(); status != Tarn::eOk)
                return status;
    }
    return object.zsfInFields(&filer);
}

/// A record of exchange groups, written to `file` first and read from there.
inline Tarn::ErrorStatus readExchangeRecord(KoDbObject& object, KoDbDatabase& database, const std::uint8_t* data,
                                            std::size_t size, const std::u16string& file)
{
    std::ofstream(std::filesystem::path(file), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    kodb::ztx::KoDbZtxinParser parser;
    if (parser.create(file) != Tarn::eOk)
        return Tarn::eBadZtxFile;
    kodb::ztx::KoDbZtxInFiler filer(parser, &database);
    // As the reader of exchange files reads a record: an entity's common groups are gathered first, wherever they
    // stand, and each class reads up to the next subclass marker.
    if (KoDbEntity::cast(&object))
        if (const Tarn::ErrorStatus status = filer.prescanOrderIndependentGroups(); status != Tarn::eOk)
            return status;
    filer.haltAtClassBoundries(true);
    return object.ztxIn(&filer);
}

/// A record in the form that its form byte picks; an exchange record goes through `exchangeFile`.
inline Tarn::ErrorStatus readClassRecord(KoDbObject& object, KoDbDatabase& database, std::uint8_t form,
                                         const std::uint8_t* data, std::size_t size, const std::u16string& exchangeFile)
{
    return (form & 0x80) != 0 ? readExchangeRecord(object, database, data, size, exchangeFile)
                              : readDrawingRecord(object, database, form, data, size);
}

} // namespace kodb::test
