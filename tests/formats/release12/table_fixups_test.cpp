/*
 * Builds small release 12 drawings, reads them back and checks the objects that come out. The
 * drawing tests share one path: a SampleFile takes extra table records or entities through its
 * writer, save puts it in a temporary folder, a new database reads that file, and the assertions
 * open the results by index or name. Records refer to one another by position, so the order in
 * which they are added is part of the test data. The last test uses no drawing: it calls the
 * string readers on an open stream and watches the running check that crcinit, crcadd and crcpeek
 * share.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/views/vx_table.h>
#include <kodb/text/entities/text.h>

#include "formats/release12/read_context.h"
#include "sample_drawing.h"
#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"
#include "symbols/tables/symbol_table_imp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the tables of a release 12 drawing become once all are read: the applications' places, the viewport entity
// headers and their viewports, and the dimension variables that the release did not have.

using namespace r12test;

namespace {

// Walks the table by index through its implementation object, so the result shows the stored
// order. A record that cannot be opened or gives no name becomes "?", which keeps the later names
// at their own index. A table that cannot be opened gives an empty list.
std::vector<std::u16string> namesInOrder(KoDbObjectId tableId)
{
    std::vector<std::u16string> names;
    KoDbObjectPointer<KoDbSymbolTable> table(tableId, KoDb::kForRead);
    if (table.status() != Tarn::eOk)
        return names;
    for (std::int32_t i = 0; i < table->tableImp()->count(); ++i) {
        KoDbObjectPointer<KoDbSymbolTableRecord> record(table->tableImp()->idAt(i), KoDb::kForRead);
        const char16_t* name = nullptr;
        names.push_back(record.status() == Tarn::eOk && record->getName(name) == Tarn::eOk && name ? name : u"?");
    }
    return names;
}

// Finds a header record by its zero-based position, because vxRecord writes them all with an empty
// name. A table that cannot be opened gives a null ID.
KoDbObjectId vxAt(KoDbDatabase& database, std::int32_t index)
{
    KoDbObjectPointer<KoDbSymbolTable> table(KoDbVXTable::tableIdIn(database), KoDb::kForRead);
    return table.status() == Tarn::eOk ? table->tableImp()->idAt(index) : KoDbObjectId::kNull;
}

Bytes vxRecord(const Writer& writer, std::int32_t previous)
{
    Bytes out = writer.tableHead(0, "");
    put32(out, static_cast<std::uint32_t>(previous));
    put16(out, 0);
    return out;
}

// A paper-space viewport of a number: extended data of the first application (where its view settings would
// stand), its centre, width, height and number.
Record viewportRecord(std::int16_t number)
{
    Record viewport;
    viewport.kind = 24;
    viewport.hasExtra = true;
    viewport.extra = 0x08 | 0x02;
    // The 7 counts the bytes of extended data that follow: 1 for the single byte, 2 for the
    // application's index and 4 for the string part, whose own 2 is the length of "VP". It must
    // change with them, or the centre and the fields after it would be read from the wrong place.
    put16(viewport.data, 7);
    viewport.data.push_back(1);
    put16(viewport.data, 0);
    viewport.data.insert(viewport.data.end(), {0, 2, 'V', 'P'});
    viewport.data = join({viewport.data, reals({5, 5, 0, 10, 8})});
    put16(viewport.data, number);
    return viewport;
}

} // namespace

TEST(Release12Tables, ApplicationsOfTheFileTakeTheirPlacesBeforeTheDrawingsOwn)
{
    // Locals are destroyed in reverse order, so a host declared first outlives the database that
    // works with it.
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    SampleFile sample;
    sample.writer.addTableRecord(7, sample.writer.tableHead(0, "TARN"));
    sample.writer.addTableRecord(7, sample.writer.tableHead(0, "FIRSTAPP"));
    sample.writer.addTableRecord(7, sample.writer.tableHead(0, "SECONDAPP"));
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(sample.save(folder).c_str()), Tarn::eOk);
    // Three names from the file and two more of the drawing's own make five. TARN is listed once,
    // at the place the file gave it.
    const std::vector<std::u16string> names = namesInOrder(database.regAppTableId());
    // The drawing's own applications move up behind them.
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], u"TARN");
    EXPECT_EQ(names[1], u"FIRSTAPP");
    EXPECT_EQ(names[2], u"SECONDAPP");
    EXPECT_EQ(names[3], u"TarnAnnotative");
    EXPECT_EQ(names[4], u"TARN_MLEADERVER");
}

TEST(Release12Tables, PaperSpaceViewportsNameTheirHeaderRecords)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    SampleFile sample;
    // The extended data in viewportRecord names application 0, so the file needs an entry at that
    // index.
    sample.writer.addTableRecord(7, sample.writer.tableHead(0, "TARN"));
    // The four records name 0, 0, 1 and 2 as their previous one, so record 2 links to record 1,
    // and record 0 names itself.
    for (std::int32_t i = 0; i < 4; ++i)
        sample.writer.addTableRecord(9, vxRecord(sample.writer, i == 0 ? 0 : i - 1));
    // Viewport 3 has a header record; viewport 7 has none and is read as viewport 1.
    appendRecords(sample.writer, sample.writer.entities, {viewportRecord(3), viewportRecord(7)});
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(sample.save(folder).c_str()), Tarn::eOk);

    // The block may hold other entities too. Opening each one as a viewport fails for other
    // classes, which leaves just the viewports, in block order.
    const std::vector<KoDbObjectId> paper = entitiesOf(blockNamed(database, u"*Paper_Space"));
    std::vector<KoDbObjectId> viewports;
    for (const KoDbObjectId id : paper)
        if (KoDbObjectPointer<KoDbViewport>(id, KoDb::kForRead).status() == Tarn::eOk)
            viewports.push_back(id);
    ASSERT_EQ(viewports.size(), 2u);
    // The viewport's number is the index of its header record: number 3 belongs to the last of
    // records 0 to 3, and 7 lies past the end.
    KoDbObjectPointer<KoDbVXTableRecord> third(vxAt(database, 3), KoDb::kForRead);
    ASSERT_EQ(third.status(), Tarn::eOk);
    EXPECT_EQ(third->viewportId(), viewports[0]);
    // Each header record but the first links to the one its entry names.
    KoDbObjectPointer<KoDbVXTableRecord> second(vxAt(database, 2), KoDb::kForRead);
    ASSERT_EQ(second.status(), Tarn::eOk);
    EXPECT_EQ(second->prevVXId(), vxAt(database, 1));
    KoDbObjectPointer<KoDbVXTableRecord> first(vxAt(database, 0), KoDb::kForRead);
    // Record 0 was written with its own index as the previous one; it must come out with no link,
    // not with a link to itself.
    EXPECT_TRUE(first->prevVXId().isNull());
}

TEST(Release12Tables, DimensionVariablesOfLaterReleasesFollowTheHeader)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    SampleFile sample;
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(sample.save(folder).c_str()), Tarn::eOk);
    // The old fit setting 5 keeps the text beside the dimension line; the decimals are the drawing's.
    EXPECT_EQ(database.dimtmove(), 2);
    EXPECT_EQ(database.dimatfit(), 3);
    // Compared with the drawing's own variables and not with fixed numbers, so the check holds
    // whatever values the sample's header carries.
    EXPECT_EQ(database.dimdec(), database.luprec());
    EXPECT_EQ(database.dimtzin(), database.dimzin());
    EXPECT_EQ(database.dimtolj(), 1);
}

TEST(Release12Tables, ALayerOnADeletedLinetypeDrawsContinuousLines)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    SampleFile sample;
    // The first argument holds the entry's flags; 0x80 marks DASHED as deleted, where the other
    // heads here pass 0.
    Bytes dashed = sample.writer.tableHead(0x80, "DASHED");
    putText(dashed, "Dashes", 48);
    dashed.push_back('A');
    dashed.push_back(0);
    for (int i = 0; i < 13; ++i)
        putReal(dashed, 0.0);
    sample.writer.addTableRecord(3, dashed);
    Bytes hidden = sample.writer.tableHead(0, "HIDDEN");
    put16(hidden, 5);
    put16(hidden, 1);
    sample.writer.addTableRecord(1, hidden);
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(sample.save(folder).c_str()), Tarn::eOk);
    KoDbObjectId layerId;
    KoDbObjectId continuous;
    {
        // The scope closes both tables before the layer is opened; the IDs declared outside carry
        // the results out.
        KoDbObjectPointer<KoDbSymbolTable> layers(database.layerTableId(), KoDb::kForRead);
        ASSERT_EQ(layers->getAt(u"HIDDEN", layerId), Tarn::eOk);
        KoDbObjectPointer<KoDbSymbolTable> linetypes(database.linetypeTableId(), KoDb::kForRead);
        ASSERT_EQ(linetypes->getAt(u"Continuous", continuous), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbLayerTableRecord> layer(layerId, KoDb::kForRead);
    ASSERT_EQ(layer.status(), Tarn::eOk);
    EXPECT_EQ(layer->linetypeObjectId(), continuous);
}

TEST(Release12Tables, ABlockWithoutEntitiesInTheFileIsRenamedAndHoldsAnEmptyText)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    SampleFile sample;
    Bytes lost = sample.writer.tableHead(0, "LOST");
    put32(lost, 0xFFFFFFFFu);
    put32(lost, 0);
    sample.writer.addTableRecord(0, lost);
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(sample.save(folder).c_str()), Tarn::eOk);
    const std::vector<std::u16string> names = namesInOrder(database.blockTableId());
    std::u16string renamed;
    // The new name is not fixed by the test, so it is searched for by the part that it keeps. The
    // two checks below then tell a missing block from one that kept its old name.
    for (const std::u16string& name : names)
        if (name.find(u"LOST") != std::u16string::npos)
            renamed = name;
    ASSERT_FALSE(renamed.empty());
    EXPECT_NE(renamed, u"LOST");
    KoDbObjectId block;
    {
        KoDbObjectPointer<KoDbSymbolTable> table(database.blockTableId(), KoDb::kForRead);
        ASSERT_EQ(table->getAt(renamed.c_str(), block), Tarn::eOk);
    }
    const std::vector<KoDbObjectId> entities = kodb::test::entityIds(block);
    ASSERT_EQ(entities.size(), 1u);
    KoDbObjectPointer<KoDbText> text(entities[0], KoDb::kForRead);
    ASSERT_EQ(text.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(text->textStringConst()), u"");
}

TEST(Release12Tables, OldStringsAddToTheRunningCheckOnlyWhenAsked)
{
    kodb::test::TempFolder folder;
    // Nine bytes: NAME at offsets 0 to 3, four x at 4 to 7 and a zero at 8. The seeks below rely
    // on these offsets.
    const std::string bytes = std::string("NAME") + std::string(4, 'x') + std::string(1, '\0');
    const std::u16string name = folder.write("strings.bin", bytes);
    AFILE* stream = AFILE::open(name.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    char16_t text[16] = {};
    // The running check is kept outside the stream, so it is reset before each measurement, and
    // start is its value with nothing added.
    crcinit();
    const std::uint16_t start = crcpeek();
    // Four bytes, the last taken as the terminator.
    EXPECT_EQ(kodb::release12::b_rostring(stream, text, 16, 1252, 4), 4u);
    EXPECT_EQ(std::u16string(text), u"NAM");
    EXPECT_EQ(crcpeek(), start);
    // Reading goes on at offset 4, where the previous call stopped.
    EXPECT_EQ(kodb::release12::b_rcostring(stream, text, 16, 1252, 4), 4u);
    EXPECT_EQ(std::u16string(text), u"xxx");
    crcinit();
    // All four bytes count, including the last one, which the text loses to its terminator.
    crcadd("xxxx", 4);
    const std::uint16_t ofTheBytes = crcpeek();
    EXPECT_NE(ofTheBytes, start);
    // The extended form gives nothing, and only the checked one folds its byte.
    crcinit();
    // A length of 0 returns 0 and must add nothing to the check: after the next read it still
    // equals that of the four x alone.
    EXPECT_EQ(kodb::release12::b_rcostring(stream, text, 16, 1252, 0), 0u);
    (void)stream->seek(4, 0);
    EXPECT_EQ(kodb::release12::b_rcostring(stream, text, 16, 1252, 4), 4u);
    EXPECT_EQ(crcpeek(), ofTheBytes);
    crcinit();
    (void)stream->seek(0, 0);
    EXPECT_EQ(kodb::release12::b_rxstring(stream, text, 16, 1252, 4), 0u);
    EXPECT_EQ(crcpeek(), start);
    EXPECT_EQ(kodb::release12::b_rcxstring(stream, text, 16, 1252, 4), 0u);
    EXPECT_NE(crcpeek(), start);
    // A short read gives nothing.
    (void)stream->seek(6, 0);
    // At offset 6 only three of the nine bytes are left, so a request for eight falls short.
    EXPECT_EQ(kodb::release12::b_rostring(stream, text, 16, 1252, 8), 0u);
    EXPECT_EQ(kodb::release12::b_rcostring(stream, text, 16, 1252, 8), 0u);
    (void)AFILE::close(stream);
}
