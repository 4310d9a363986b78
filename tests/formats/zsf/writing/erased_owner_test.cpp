// What an erased object owns stays out of its drawing file as the object does, and comes back with it.

#include <kodb/blocks/records/block_table.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A line in model space with an extension dictionary that holds a record and a dictionary with a record; the
// handles of the line and of the four objects it owns, the line's first.
std::vector<KoDbHandle> lineWithExtensionData(KoDbDatabase& database)
{
    KoDbObjectId model;
    {
        KoDbObjectPointer<KoDbBlockTable> blocks(database.blockTableId(), KoDb::kForRead);
        EXPECT_EQ(blocks->getAt(u"*Model_Space", model), Tarn::eOk);
    }
    const KoDbObjectId line =
        kodb::test::appendToBlock(model, new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 1, 0)));
    KoDbObjectPointer<KoDbLine> open(line, KoDb::kForWrite);
    EXPECT_EQ(open->createExtensionDictionary(), Tarn::eOk);
    KoDbObjectPointer<KoDbDictionary> extension(open->extensionDictionary(), KoDb::kForWrite);
    KoDbObjectId record, nested, inner;
    auto* xrecord = new KoDbXrecord;
    EXPECT_EQ(extension->setAt(u"RECORD", xrecord, record), Tarn::eOk);
    (void)xrecord->close();
    auto* dictionary = new KoDbDictionary;
    EXPECT_EQ(extension->setAt(u"NESTED", dictionary, nested), Tarn::eOk);
    auto* innerRecord = new KoDbXrecord;
    EXPECT_EQ(dictionary->setAt(u"INNER", innerRecord, inner), Tarn::eOk);
    (void)innerRecord->close();
    (void)dictionary->close();
    return {line.handle(), open->extensionDictionary().handle(), record.handle(), nested.handle(), inner.handle()};
}

void setErased(KoDbDatabase& database, KoDbHandle handle, bool erased)
{
    KoDbObjectId id;
    ASSERT_EQ(database.getKoDbObjectId(id, false, handle), Tarn::eOk);
    KoDbObject* object = nullptr;
    ASSERT_EQ(kodbOpenKoDbObject(object, id, KoDb::kForWrite, true), Tarn::eOk);
    EXPECT_EQ(object->erase(erased), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
}

// Whether a drawing read back holds a live object of the handle.
bool holdsLive(KoDbDatabase& database, KoDbHandle handle)
{
    KoDbObjectId id;
    if (database.getKoDbObjectId(id, false, handle) != Tarn::eOk || id.isErased())
        return false;
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, id, KoDb::kForRead) != Tarn::eOk)
        return false;
    (void)object->close();
    return true;
}

} // namespace

// An erased line's extension dictionary, with the records and the dictionary in it, is reached from nothing that a
// save writes: neither form of file holds them, where the drawing file kept them live without an owner. The line's
// objects stay in the drawing, so the line unerased is saved with all of them; a live line's are saved throughout.
TEST(ZsfErasedOwner, WhatAnErasedObjectOwnsIsLeftOutOfTheFileAndComesBackWithIt)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase database;
    const std::vector<KoDbHandle> erased = lineWithExtensionData(database);
    const std::vector<KoDbHandle> live = lineWithExtensionData(database);
    for (const bool unerased : {false, true}) {
        setErased(database, erased.front(), !unerased);
        for (const bool exchange : {false, true}) {
            SCOPED_TRACE(std::string(unerased ? "unerased" : "erased") +
                         (exchange ? ", exchange file" : ", drawing file"));
            const std::u16string name = folder.file(exchange ? "owner.ztx" : "owner.zsf");
            ASSERT_EQ(exchange ? database.ztxOut(name.c_str()) : database.saveAs(name.c_str(), true, KoDb::kZsfCurrent),
                      Tarn::eOk);
            KoDbDatabase back(false, true);
            ASSERT_EQ(exchange ? back.ztxIn(name.c_str()) : back.readZsfFile(name.c_str()), Tarn::eOk);
            for (const KoDbHandle handle : erased)
                EXPECT_EQ(holdsLive(back, handle), unerased) << handle.value();
            for (const KoDbHandle handle : live)
                EXPECT_TRUE(holdsLive(back, handle)) << handle.value();
        }
    }
}

// The same in a drawing read from its file, where the erased line's dictionary holds objects that are still in the
// file: they are left out with it, and come back with the line.
TEST(ZsfErasedOwner, WhatAnErasedObjectOwnsIsLeftOutWhileItIsStillInTheDrawingsFile)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string name = folder.file("first.zsf");
    std::vector<KoDbHandle> erased, live;
    {
        KoDbDatabase database;
        erased = lineWithExtensionData(database);
        live = lineWithExtensionData(database);
        ASSERT_EQ(database.saveAs(name.c_str(), true, KoDb::kZsfCurrent), Tarn::eOk);
    }
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str()), Tarn::eOk);
    for (const bool unerased : {false, true}) {
        SCOPED_TRACE(unerased ? "unerased" : "erased");
        setErased(database, erased.front(), !unerased);
        const std::u16string again = folder.file(unerased ? "unerased.zsf" : "erased.zsf");
        ASSERT_EQ(database.saveAs(again.c_str(), false, KoDb::kZsfCurrent), Tarn::eOk);
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.readZsfFile(again.c_str()), Tarn::eOk);
        for (const KoDbHandle handle : erased)
            EXPECT_EQ(holdsLive(back, handle), unerased) << handle.value();
        for (const KoDbHandle handle : live)
            EXPECT_TRUE(holdsLive(back, handle)) << handle.value();
    }
}
