// The manifest of a drawing counts what it holds: geometry by its kind, blocks and their references, references
// and the paths they are written with, records and the editing time.

#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/summary_info.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/date.h>
#include <kodb/operations/manifest/manifest_info.h>
#include <kodb/operations/xrefs/xrefs.h>
#include <kodb/parametric/dynblocks/distance_parameters.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/tables/data/data_link.h>
#include <kodb/tables/entity/table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "support/drawing_helpers.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

using kodb::test::addBlock;
using kodb::test::appendToBlock;

// The thickness decides how the manifest counts the line: zero makes it 2d geometry, anything else
// used here makes it 3d.
KoDbObjectId addLine(KoDbDatabase& drawing, KoDbObjectId block, double thickness)
{
    auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0));
    line->setDatabaseDefaults(&drawing);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return an identifier.
    EXPECT_EQ(line->setThickness(thickness), Tarn::eOk);
    return appendToBlock(block, line);
}

// Serves for external references too, since an attached one is placed by its block's identifier
// like any other block.
KoDbObjectId placeBlock(KoDbDatabase& drawing, KoDbObjectId owner, KoDbObjectId block)
{
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), block);
    reference->setDatabaseDefaults(&drawing);
    return appendToBlock(owner, reference);
}

// Builds one drawing with a known number of things of each kind, then checks the counts together.
// Adding an entity to the setup can shift several of them at once, such as the texts and the
// annotation total.
TEST(ManifestInfo, CountsGeometryBlocksTextsAndReferences)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    KoDbDatabase drawing;
    const KoDbObjectId model = drawing.currentSpaceId();
    addLine(drawing, model, 0.0);
    addLine(drawing, model, 5.0);
    auto* text = new KoDbText(KoGePoint3d(0, 0, 0), u"room", KoDbObjectId::kNull, 1.0, 0.0);
    text->setDatabaseDefaults(&drawing);
    appendToBlock(model, text);
    auto* note = new KoDbMText;
    note->setDatabaseDefaults(&drawing);
    note->setContents(u"a longer note");
    appendToBlock(model, note);
    const KoDbObjectId chair = addBlock(drawing, u"chair");
    addLine(drawing, chair, 2.0);
    for (int i = 0; i < 3; ++i)
        placeBlock(drawing, model, chair);
    // This name counts among the blocks but not among the plainly named ones, hence 2 and 1 below.
    addBlock(drawing, u"chair$0$old");
    // An anonymous block's entities are drawn through whatever owns it, and do not count again.
    const KoDbObjectId anonymous = addBlock(drawing, u"*U");
    addLine(drawing, anonymous, 0.0);

    const std::u16string part = folder.file("part.zsf");
    {
        // The scope destroys this database before its file is attached; an empty drawing is enough
        // for a reference.
        KoDbDatabase referenced;
        ASSERT_EQ(referenced.saveAs(part.c_str()), Tarn::eOk);
    }
    KoDbObjectId xref;
    // The path is written from the root, so it counts as absolute and leaves the relative count at
    // 0.
    ASSERT_EQ(kodbAttachXref(&drawing, part.c_str(), nullptr, xref), Tarn::eOk);
    placeBlock(drawing, model, xref);
    KoDbDate editing;
    editing.setJulianDate(2, 6 * 3600000); // two days and six hours
    ASSERT_EQ(drawing.setTdinzsf(editing), Tarn::eOk);

    KoDbManifestInfo info;
    // A null result is refused, while the null third argument is accepted, as the next call shows.
    EXPECT_EQ(kodbGenerateManifestInfo(&drawing, nullptr, nullptr), Tarn::eNullPtr);
    EXPECT_EQ(kodbGenerateManifestInfo(&drawing, &info, nullptr), Tarn::eOk);
    EXPECT_EQ(std::u16string(info.fileType), u"zsf");
    // Of the four lines, the flat one in the anonymous block is left out. That leaves one flat
    // line in model space, and two thick ones, 5.0 in model space and 2.0 in the chair.
    EXPECT_EQ(info.geometry2d, 1);
    EXPECT_EQ(info.geometry3d, 2) << "the thick line of the drawing and the one of the chair";
    EXPECT_EQ(info.texts, 1);
    EXPECT_EQ(info.multilineTexts, 1);
    // The note "a longer note" has 13 characters, spaces included.
    EXPECT_EQ(info.longestMultilineText, 13);
    EXPECT_EQ(info.annotation, 2);
    // The chair and chair$0$old. The anonymous block and the external reference's block are not
    // among them.
    EXPECT_EQ(info.blocks, 2);
    EXPECT_EQ(info.plainlyNamedBlocks, 1);
    ASSERT_EQ(info.blockRecords.length(), 2);
    // The first record is the chair's: three placements, and its thick line as the one solid
    // entity.
    EXPECT_EQ(info.blockRecords[0].references, 3);
    EXPECT_EQ(info.blockRecords[0].solidEntities, 1);
    EXPECT_EQ(info.blockRecords[0].fingerprint, info.fingerprint);
    // Three chairs and one placed external reference, which is also counted by itself below.
    EXPECT_EQ(info.blockInstances, 4);
    EXPECT_EQ(info.externalReferences, 1);
    EXPECT_EQ(info.attachedXrefs, 1);
    EXPECT_EQ(info.externalReferenceInstances, 1);
    EXPECT_EQ(info.absoluteFilePaths, 1) << "a path from the root of this system";
    EXPECT_EQ(info.relativeFilePaths, 0);
    EXPECT_EQ(info.layouts, 3) << "model space and the two layouts of a new drawing";
    // 2 * 24 + 6 = 54; the part of a day alone would give 6.
    EXPECT_EQ(info.editingHours, 54) << "whole days count too";
}

TEST(ManifestInfo, CountsTablesTheirSizesAndSpreadsheetLinks)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    const KoDbObjectId model = drawing.currentSpaceId();
    // The largest row count and the largest column count come from different tables, so the two
    // maxima have to be kept apart: 3 from the first, 5 from the second.
    for (const auto& [rows, columns] : {std::pair{3, 2}, std::pair{1, 5}}) {
        auto* table = new KoDbTable();
        table->setDatabaseDefaults(&drawing);
        ASSERT_EQ(table->setSize(rows, columns), Tarn::eOk);
        appendToBlock(model, table);
    }
    KoDbDataLinkManager* links = drawing.getDataLinkManager();
    ASSERT_NE(links, nullptr);
    KoDbObjectId sheet;
    KoDbObjectId other;
    ASSERT_EQ(links->createDataLink(u"KoExcel", u"Sheet", nullptr, u"book.xls", sheet), Tarn::eOk);
    ASSERT_EQ(links->createDataLink(u"KoOther", u"Other", nullptr, u"data.csv", other), Tarn::eOk);

    KoDbManifestInfo info;
    ASSERT_EQ(kodbGenerateManifestInfo(&drawing, &info, nullptr), Tarn::eOk);
    EXPECT_EQ(info.tables, 2);
    EXPECT_EQ(info.mostTableRows, 3);
    EXPECT_EQ(info.mostTableColumns, 5);
    // The two data links exist in the drawing, but neither table uses one.
    EXPECT_EQ(info.linkedTables, 0);
    EXPECT_EQ(info.spreadsheetDataLinks, 1) << "only the spreadsheet adapter's links";
}

// A block with an evaluation graph of nodes counts as dynamic, not as a plain block; the identifier the summary
// reports is found in the drawing's list of application identifiers, whatever its case and spacing.
TEST(ManifestInfo, TellsDynamicBlocksAndTheApplicationIdentifier)
{
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    const KoDbObjectId door = addBlock(drawing, u"door");
    addBlock(drawing, u"chair");
    {
        // Whatever is opened or added in this scope is closed again before the manifest reads the
        // drawing.
        KoDbBlockTableRecord* record = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(record, door, KoDb::kForWrite), Tarn::eOk);
        ASSERT_EQ(KoDbEvalGraph::createGraph(record, u"TARN_ENHANCEDBLOCK"), Tarn::eOk);
        KoDbEvalGraph* graph = nullptr;
        ASSERT_EQ(KoDbEvalGraph::getGraph(record, u"TARN_ENHANCEDBLOCK", graph, KoDb::kForWrite), Tarn::eOk);
        auto* parameter = new KoDbBlockLinearParameter;
        std::uint32_t node = 0;
        // Once added, the parameter belongs to the graph, so it is closed and not deleted.
        ASSERT_EQ(graph->addNode(parameter, node), Tarn::eOk);
        ASSERT_EQ(parameter->close(), Tarn::eOk);
        ASSERT_EQ(graph->close(), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    KoDbManifestInfo before;
    ASSERT_EQ(kodbGenerateManifestInfo(&drawing, &before, nullptr), Tarn::eOk);
    // The door has moved from the plain count to the dynamic one, which leaves the chair.
    EXPECT_EQ(before.blocks, 1);
    EXPECT_EQ(before.dynamicBlocks, 1);
    EXPECT_FALSE(before.hasApplicationIdentifier);

    KoDbDatabaseSummaryInfo* summary = nullptr;
    ASSERT_EQ(kodbGetSummaryInfo(&drawing, summary), Tarn::eOk);
    // The summary is handed to the caller, and this pointer frees it at the end of the test.
    const std::unique_ptr<KoDbDatabaseSummaryInfo> owned(summary);
    std::u16string wanted = kKoDbManifestApplicationId;
    for (char16_t& c : wanted)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    // The identifier is in lower case, stands second and follows a space, so the search has to
    // split the list, trim its entries and ignore case.
    const std::u16string list = u"{00000000-0000-0000-0000-000000000001}; " + wanted;
    ASSERT_EQ(summary->addCustomProperty(kKoDbApplicationIdsProperty, list.c_str()), Tarn::eOk);
    // The property is added to the summary object first; putting it back stores it in the drawing
    // that the manifest reads.
    ASSERT_EQ(kodbPutSummaryInfo(summary, &drawing), Tarn::eOk);
    KoDbManifestInfo after;
    ASSERT_EQ(kodbGenerateManifestInfo(&drawing, &after, nullptr), Tarn::eOk);
    EXPECT_TRUE(after.hasApplicationIdentifier);
}

} // namespace
