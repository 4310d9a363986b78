#pragma once

// One record of one class read alone, past the checksums and structure of the files. A record is led by a byte
// that picks its form: bit 7, exchange groups as text; else a drawing-file record of the version that the low bits
// pick, bit 6 reading it without the marks its writer leaves in the object's extended data. The class-record fuzz
// target reads its inputs so, and the test of its seeds reads them the same way.

#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object.h>

#include <kodb/annotation/leaders/mleader.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>

#include "annotation/leaders/mleader/mleader_imp.h"
#include "database/core/database_imp.h"
#include "database/filers/binary/memory_filer.h"
#include "formats/ztx/ztx_in_filer.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace kodb::test {

inline constexpr KoDb::KoDbZsfVersion kRecordVersions[] = {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004,
                                                           KoDb::kZsf2007, KoDb::kZsf2010};

/// The form bit of a record given as exchange groups in text.
inline constexpr std::uint8_t kExchangeGroups = 0x80;

/// The form bit of a drawing-file record that reads it as an object without the extended data its writer leaves on
/// it (the loader reads them before the record).
inline constexpr std::uint8_t kWithoutWritersMarks = 0x40;

/// What the loader has read of an object before its record: a multileader of a format before 2010 finds the marker
/// of its record's layout in its extended data, which its writer leaves there; without one it reads the oldest
/// layout.
inline void giveWritersMarks(KoDbObject& object, KoDbDatabase& database, std::uint8_t form)
{
    if ((form & kWithoutWritersMarks) != 0 || !KoDbMLeader::cast(&object))
        return;
    // The marker's application needs the drawing's tables.
    if (KoDbImpDatabase::of(&database)->buildDefaultZsf(false) != Tarn::eOk)
        return;
    static_cast<KoDbImpMLeader*>(object.imp())->writeVersionMarker();
}

/// A record of the drawing format. From 2007 on it is led by the bit where its references begin (four bytes, low
/// first), as the loader takes it from the record's head.
inline Tarn::ErrorStatus readDrawingRecord(KoDbObject& object, KoDbDatabase& database, std::uint8_t form,
                                           const std::uint8_t* data, std::size_t size)
{
    giveWritersMarks(object, database, form);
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

/// What the exchange reader has read before a block reference's record: the blocks section, which defines the block
/// that the record names (group 2 of its block reference part). The drawing gets its tables and a block of that name.
inline void giveNamedBlock(KoDbObject& object, KoDbDatabase& database, const std::uint8_t* data, std::size_t size)
{
    if (!KoDbBlockReference::cast(&object))
        return;
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string code;
    std::string value;
    std::string subclass;
    std::string name;
    while (name.empty() && std::getline(lines, code) && std::getline(lines, value)) {
        const auto trim = [](std::string& text) {
            while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
                text.pop_back();
            text.erase(0, text.find_first_not_of(' '));
        };
        trim(code);
        trim(value);
        if (code == "100")
            subclass = value;
        else if (code == "2" && subclass == "KoDbBlockReference")
            name = value;
    }
    if (name.empty() || KoDbImpDatabase::of(&database)->buildDefaultZsf(false) != Tarn::eOk)
        return;
    KoDbBlockTable* table = nullptr;
    if (database.getSymbolTable(table, KoDb::kForWrite) != Tarn::eOk)
        return;
    // An anonymous name names the block at its number's place: the blocks before it are placed first, as the
    // blocks section of the file would, up to a few.
    const std::u16string wide(name.begin(), name.end());
    constexpr int kMostBlocks = 8;
    for (int placed = 0; placed < kMostBlocks && !table->has(wide.c_str()); ++placed) {
        auto* block = new KoDbBlockTableRecord;
        KoDbObjectId id;
        if (block->setName(wide.c_str()) != Tarn::eOk || table->add(id, block) != Tarn::eOk) {
            if (block->objectId().isNull())
                delete block;
            break;
        }
        (void)block->close();
    }
    (void)table->close();
}

/// A record of exchange groups, written to `file` first and read from there.
inline Tarn::ErrorStatus readExchangeRecord(KoDbObject& object, KoDbDatabase& database, const std::uint8_t* data,
                                            std::size_t size, const std::u16string& file)
{
    giveNamedBlock(object, database, data, size);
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
    return (form & kExchangeGroups) != 0 ? readExchangeRecord(object, database, data, size, exchangeFile)
                                         : readDrawingRecord(object, database, form, data, size);
}

} // namespace kodb::test
