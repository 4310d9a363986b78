#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/event.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "formats/ztx/ztx_reader.h"
#include "sample_drawing.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Release 12 exchange files that hold entities before any header: they go into a drawing under new handles, into
// another drawing when asked, and the meter of the read moves with each entity.

using namespace r12test;

namespace {

// A file of entities alone: two lines, the second naming the first by its handle in its extended data, and a
// dimension whose block the file does not hold.
std::string entitiesOnlyFile(bool brokenAtTheEnd = false)
{
    std::string text = "0\r\nSECTION\r\n2\r\nENTITIES\r\n"
                       "0\r\nLINE\r\n5\r\nA0\r\n8\r\n0\r\n10\r\n0.0\r\n20\r\n0.0\r\n11\r\n4.0\r\n21\r\n0.0\r\n"
                       "0\r\nLINE\r\n5\r\nA1\r\n8\r\n0\r\n10\r\n0.0\r\n20\r\n1.0\r\n11\r\n4.0\r\n21\r\n1.0\r\n"
                       "1001\r\nMINE\r\n1005\r\nA0\r\n"
                       "0\r\nDIMENSION\r\n8\r\n0\r\n2\r\n*D7\r\n10\r\n4.0\r\n20\r\n2.0\r\n11\r\n2.0\r\n21\r\n2.5\r\n"
                       "70\r\n0\r\n13\r\n0.0\r\n23\r\n0.0\r\n14\r\n4.0\r\n24\r\n0.0\r\n";
    if (brokenAtTheEnd)
        text += "0\r\nCIRCLE\r\n8\r\n0\r\n10\r\n0.0\r\n20\r\n0.0\r\n";
    return text + "0\r\nENDSEC\r\n0\r\nEOF\r\n";
}

std::vector<KoDbObjectId> modelSpaceOf(KoDbDatabase& database)
{
    return entitiesOf(blockNamed(database, u"*Model_Space"));
}

std::u16string handleOf(KoDbObjectId id)
{
    char16_t text[KoDbHandle::kTextCapacity] = {};
    id.handle().getIntoAsciiBuffer(text);
    return text;
}

// The handle that an entity's extended data names.
std::u16string namedHandle(KoDbObjectId id)
{
    KoDbObjectPointer<KoDbEntity> entity(id, KoDb::kForRead);
    if (entity.status() != Tarn::eOk)
        return {};
    resbuf* chain = entity->xData();
    std::u16string found;
    for (resbuf* item = chain; item; item = item->rbnext)
        if (item->restype == 1005 && item->resval.rstring)
            found = item->resval.rstring;
    (void)koutRelRb(chain);
    return found;
}

void registerApplication(KoDbDatabase& database, const char16_t* name)
{
    KoDbObjectPointer<KoDbRegAppTable> table(database.regAppTableId(), KoDb::kForWrite);
    ASSERT_EQ(table.status(), Tarn::eOk);
    auto* record = new KoDbRegAppTableRecord;
    ASSERT_EQ(record->setName(name), Tarn::eOk);
    ASSERT_EQ(table->add(record), Tarn::eOk);
    (void)record->close();
}

// The names of the drawing's blocks that dimensions draw into.
std::vector<std::u16string> dimensionBlocks(KoDbDatabase& database)
{
    std::vector<std::u16string> names;
    KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
    KoDbBlockTableIterator* raw = nullptr;
    if (table.status() != Tarn::eOk || table->newIterator(raw) != Tarn::eOk)
        return names;
    std::unique_ptr<KoDbBlockTableIterator> walk(raw);
    for (; !walk->done(); walk->step()) {
        KoDbBlockTableRecord* record = nullptr;
        if (walk->getRecord(record, KoDb::kForRead) != Tarn::eOk)
            continue;
        const char16_t* name = nullptr;
        if (record->getName(name) == Tarn::eOk && name && name[0] == u'*' && (name[1] == u'D' || name[1] == u'd'))
            names.emplace_back(name);
        (void)record->close();
    }
    return names;
}

// Hears the notices of an exchange read.
class ReadListener : public KoRxEventReactor
{
public:
    void beginZtxIn(KoDbDatabase*) override { heard.emplace_back("begin"); }
    void ztxInComplete(KoDbDatabase*) override { heard.emplace_back("complete"); }
    void abortZtxIn(KoDbDatabase*) override { heard.emplace_back("abort"); }
    std::vector<std::string> heard;
};

} // namespace

TEST(Release12EntitiesOnly, TheReadIsAnnouncedAndEndsCompleteOrAborted)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string name = folder.write("alone.ztx", entitiesOnlyFile());
    KoDbEventImp* events = KoDbEventImp::koDbEventObj();
    ASSERT_NE(events, nullptr);
    ReadListener listener;
    events->addReactor(&listener);
    std::u16string message;
    KoDbDatabase other;
    registerApplication(other, u"MINE");
    const bool undoWasOn = other.undoRecording();
    {
        KoDbDatabase database(false, true);
        EXPECT_EQ(kodb::ztx::readZtxFile(database, name, message, &other, false), Tarn::eOk);
    }
    {
        KoDbDatabase alone(false, true);
        EXPECT_EQ(kodb::ztx::readZtxFile(alone, name, message), Tarn::eRegappIdNotFound);
    }
    {
        // A read that replaces the database is no read of its own to announce.
        KoDbDatabase database(false, true);
        EXPECT_EQ(kodb::ztx::readZtxFile(database, name, message, &other, true), Tarn::eOk);
    }
    events->removeReactor(&listener);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"begin", "complete", "begin", "abort"}));
    EXPECT_EQ(other.undoRecording(), undoWasOn);
}

TEST(Release12EntitiesOnly, EntitiesTakeNewHandlesAndTheTablesOfTheOtherDrawing)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string name = folder.write("alone.ztx", entitiesOnlyFile());

    // The other drawing registers the application that the file's extended data names; its tables come first.
    KoDbDatabase other;
    registerApplication(other, u"MINE");
    KoDbDatabase database(false, true);
    std::u16string message;
    ASSERT_EQ(kodb::ztx::readZtxFile(database, name, message, &other, false, nullptr, true), Tarn::eOk)
        << std::string(message.begin(), message.end());
    const std::vector<KoDbObjectId> model = modelSpaceOf(database);
    ASSERT_EQ(model.size(), 3u);
    EXPECT_TRUE(modelSpaceOf(other).empty());
    // The handles are the drawing's own, and the reference follows the first line to its new one.
    EXPECT_NE(handleOf(model[0]), u"A0");
    EXPECT_EQ(namedHandle(model[1]), handleOf(model[0]));
    // The dimension's block is none of the file's: no empty block of its name waits for a definition, and the
    // dimension draws into one of its own.
    const std::vector<std::u16string> blocks = dimensionBlocks(database);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FALSE(entitiesOf(blockNamed(database, blocks[0].c_str())).empty());
    // One step of the meter at least for each entity.
    ASSERT_FALSE(host.progress().empty());
    EXPECT_GE(host.progress().back().steps, 3);
    EXPECT_TRUE(host.progress().back().stopped);

    // Without the other drawing the application is unknown to the one read.
    KoDbDatabase alone(false, true);
    EXPECT_EQ(kodb::ztx::readZtxFile(alone, name, message), Tarn::eRegappIdNotFound);
}

TEST(Release12EntitiesOnly, AReplacingReadFillsTheOtherDrawingOrLeavesItAsItWas)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    std::u16string message;
    {
        KoDbDatabase other;
        registerApplication(other, u"MINE");
        KoDbDatabase database(false, true);
        ASSERT_EQ(
            kodb::ztx::readZtxFile(database, folder.write("alone.ztx", entitiesOnlyFile()), message, &other, true),
            Tarn::eOk)
            << std::string(message.begin(), message.end());
        const std::vector<KoDbObjectId> model = modelSpaceOf(other);
        ASSERT_EQ(model.size(), 3u);
        EXPECT_EQ(namedHandle(model[1]), handleOf(model[0]));
        EXPECT_TRUE(modelSpaceOf(database).empty());
    }
    {
        // A circle without its radius ends the read: what went into the other drawing is taken out again.
        KoDbDatabase other;
        registerApplication(other, u"MINE");
        KoDbDatabase database(false, true);
        EXPECT_EQ(
            kodb::ztx::readZtxFile(database, folder.write("broken.ztx", entitiesOnlyFile(true)), message, &other, true),
            Tarn::eMissingZtxField);
        EXPECT_TRUE(modelSpaceOf(other).empty());
    }
}
