#pragma once

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/symbols/tables/symbol_table.h>

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kodb::test {

/// Adds a new record to a table open for write, closes the record and answers its id.
template <class Table, class Record>
KoDbObjectId addRecord(Table& table, Record* record)
{
    KoDbObjectId id;
    EXPECT_EQ(table.add(id, record), Tarn::eOk);
    EXPECT_EQ(record->close(), Tarn::eOk);
    return id;
}

/// Adds a new record of that name to a table open for write, closes the record and answers its id.
template <class Record, class Table>
KoDbObjectId addNamedRecord(Table& table, const char16_t* name)
{
    auto* record = new Record;
    EXPECT_EQ(record->setName(name), Tarn::eOk);
    return addRecord(table, record);
}

/// Adds an empty block of that name to the drawing and answers its id.
inline KoDbObjectId addBlock(KoDbDatabase& database, const char16_t* name)
{
    KoDbBlockTable* table = nullptr;
    EXPECT_EQ(database.getSymbolTable(table, KoDb::kForWrite), Tarn::eOk);
    const KoDbObjectId id = addNamedRecord<KoDbBlockTableRecord>(*table, name);
    EXPECT_EQ(table->close(), Tarn::eOk);
    return id;
}

/// Appends a new entity to a block, closes it and answers its id.
inline KoDbObjectId appendToBlock(KoDbObjectId block, KoDbEntity* entity)
{
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, block, KoDb::kForWrite), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->appendKoDbEntity(id, entity), Tarn::eOk);
    EXPECT_EQ(entity->close(), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    return id;
}

/// The number of entities that a block lists, or -1 when it cannot be opened.
inline int entityCount(KoDbObjectId block)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, block, KoDb::kForRead) != Tarn::eOk)
        return -1;
    KoDbBlockTableRecordIterator* iterator = nullptr;
    int count = 0;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(iterator), Tarn::eOk);
    for (; iterator && !iterator->done(); iterator->step())
        ++count;
    delete iterator;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return count;
}

/// The ids of the live entities that a block lists, in its order; none when it cannot be opened.
inline std::vector<KoDbObjectId> entityIds(KoDbObjectId block)
{
    std::vector<KoDbObjectId> ids;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, block, KoDb::kForRead) != Tarn::eOk)
        return ids;
    KoDbBlockTableRecordIterator* iterator = nullptr;
    EXPECT_EQ(KoDbBlockTableRecord::cast(object)->newIterator(iterator), Tarn::eOk);
    for (; iterator && !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) == Tarn::eOk)
            ids.push_back(id);
    }
    delete iterator;
    EXPECT_EQ(object->close(), Tarn::eOk);
    return ids;
}

/// The names of a table's records in the table's order.
inline std::vector<std::u16string> recordNames(KoDbSymbolTable* table)
{
    std::vector<std::u16string> names;
    KoDbSymbolTableIterator* iterator = nullptr;
    EXPECT_EQ(table->newIterator(iterator), Tarn::eOk);
    for (; !iterator->done(); iterator->step()) {
        KoDbSymbolTableRecord* record = nullptr;
        EXPECT_EQ(iterator->getRecord(record, KoDb::kForRead), Tarn::eOk);
        const char16_t* name = nullptr;
        EXPECT_EQ(record->getName(name), Tarn::eOk);
        names.emplace_back(name);
        EXPECT_EQ(record->close(), Tarn::eOk);
    }
    delete iterator;
    return names;
}

/// Saves the drawing as a drawing file of the version in the folder, in a file named for the version, and reads that
/// file into `back`. False after a failure, which the test has then been told of.
inline bool saveAndReadBack(KoDbDatabase& drawing, KoDb::KoDbZsfVersion version, const TempFolder& folder,
                            KoDbDatabase& back)
{
    const std::u16string name = folder.file("drawing" + std::to_string(version) + ".zsf");
    const Tarn::ErrorStatus saved = drawing.saveAs(name.c_str(), true, version);
    EXPECT_EQ(saved, Tarn::eOk) << "the save";
    if (saved != Tarn::eOk)
        return false;
    const Tarn::ErrorStatus read = back.readZsfFile(name.c_str());
    EXPECT_EQ(read, Tarn::eOk) << "the read";
    return read == Tarn::eOk;
}

/// The file form a drawing takes in throughFile.
enum class FileForm { kExchange, kDrawing };

/// Both file forms, for a test that reads a drawing back through each.
inline constexpr FileForm kFileForms[] = {FileForm::kDrawing, FileForm::kExchange};

inline const char* formName(FileForm form)
{
    return form == FileForm::kExchange ? "exchange" : "drawing";
}

/// Writes the drawing in the form and version to a file in the folder, named for both, and reads that file into
/// `back`. False after a failure, which the test has then been told of.
inline bool readBack(KoDbDatabase& drawing, FileForm form, KoDb::KoDbZsfVersion version, const TempFolder& folder,
                     KoDbDatabase& back)
{
    if (form == FileForm::kDrawing)
        return saveAndReadBack(drawing, version, folder, back);
    const std::u16string name = folder.file("drawing" + std::to_string(version) + ".ztx");
    const Tarn::ErrorStatus written = kodbZtxOutAsVersion(&drawing, name.c_str(), 16, version, KoDb::kMReleaseCurrent);
    EXPECT_EQ(written, Tarn::eOk) << "the exchange write";
    if (written != Tarn::eOk)
        return false;
    const Tarn::ErrorStatus read = back.ztxIn(name.c_str());
    EXPECT_EQ(read, Tarn::eOk) << "the exchange read";
    return read == Tarn::eOk;
}

/// Appends the entity to the model space of a new drawing, writes that drawing in the given form at `path`, reads
/// the file into `back` and opens for read the entity read back there. Null after a failure, which the test has
/// then been told of.
inline KoDbObject* throughFile(KoDbEntity* entity, FileForm form, const std::u16string& path, KoDbDatabase& back)
{
    KoDbHandle handle;
    {
        KoDbDatabase drawing;
        handle = appendToBlock(drawing.currentSpaceId(), entity).handle();
        EXPECT_EQ(form == FileForm::kExchange ? drawing.ztxOut(path.c_str())
                                              : drawing.saveAs(path.c_str(), true, KoDb::kZsfCurrent),
                  Tarn::eOk);
    }
    EXPECT_EQ(form == FileForm::kExchange ? back.ztxIn(path.c_str()) : back.readZsfFile(path.c_str()), Tarn::eOk);
    KoDbObjectId id;
    if (back.getKoDbObjectId(id, false, handle) != Tarn::eOk) {
        ADD_FAILURE() << "the entity is not in the drawing read back";
        return nullptr;
    }
    KoDbObject* object = nullptr;
    EXPECT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForRead), Tarn::eOk);
    return object;
}

} // namespace kodb::test
