// Public operations that look for files through the host, with the host's search throwing at its first, a middle
// and its last call: the exception reaches the caller, and the drawing is whole.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/operations/audit/audit_info.h>
#include <kodb/text/entities/text.h>

#include "support/shape_font_builder.h"
#include "support/temp_folder.h"
#include "support/throwing_host.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace {

struct SearchingOperation
{
    const char* name;
    std::function<Tarn::ErrorStatus(KoDbDatabase&)> run;
};

// Each operation, once with the search throwing at each of its calls in a new drawing: the drawing audits clean and
// saves, and the operation works in the next drawing.
TEST(ThrowingFindFile, EachSearchingOperationLeavesTheDrawingWhole)
{
    kodb::test::TempFolder folder;
    kodb::test::ThrowingFindHost host;
    host.addSearchFolder(folder.path(""));
    kodb::test::ShapeFontBuilder::write(folder.path("shapes.shx"),
                                        kodb::test::ShapeFontBuilder::shapeFile({{132, "BOX", {0x14, 0x1c, 0}}}));
    // A linetype whose shape needs a font found in the middle of the load.
    std::ofstream(folder.path("lines.lin"), std::ios::binary)
        << "*DASHED,Dashed __ __\nA,.5,-.25\n*BOXES,Boxes\nS,.25,-.1,[BOX,shapes.shx,S=.2,A=30],-.1\n";
    std::ofstream(folder.path("office.mln"), std::ios::binary)
        << "MLSTYLE\n2\n PARTITION\n70\n 0\n3\n described\n62\n 256\n51\n 90.0\n52\n 90.0\n71\n 1\n"
           "49\n 0.5\n62\n 1\n6\n BYLAYER\n0\n";
    const std::u16string saved = folder.file("saved.zsf");
    const SearchingOperation operations[] = {
        {"linetypes from a file", [](KoDbDatabase& d) { return d.loadLineTypeFile(u"DASHED,BOXES", u"lines"); }},
        {"a multiline style from a file",
         [](KoDbDatabase&) { return kodbLoadMlineStyleFile(u"Partition", u"office"); }},
        {"save as", [&](KoDbDatabase& d) { return d.saveAs(saved.c_str()); }},
        {"a text closed into the drawing (its font)",
         [](KoDbDatabase& d) {
             KoDbObjectPointer<KoDbBlockTableRecord> space(d.currentSpaceId(), KoDb::kForWrite);
             auto* text = new KoDbText(KoGePoint3d(0, 0, 0), u"words");
             const Tarn::ErrorStatus added = space->appendKoDbEntity(text);
             return added != Tarn::eOk ? added : text->close();
         }},
    };
    for (const SearchingOperation& operation : operations) {
        SCOPED_TRACE(operation.name);
        std::unique_ptr<KoDbDatabase> drawing;
        kodb::test::throwAtEachCall(
            host.calls,
            [&] {
                host.setWorkingDatabase(nullptr);
                drawing = std::make_unique<KoDbDatabase>();
                host.setWorkingDatabase(drawing.get());
            },
            [&] { return operation.run(*drawing); },
            [&](const std::string&) {
                KoDbAuditInfo info;
                EXPECT_EQ(kodbAuditDatabase(drawing.get(), &info, false), Tarn::eOk);
                EXPECT_EQ(info.numErrors(), 0);
                EXPECT_EQ(drawing->saveAs(folder.file("after.zsf").c_str()), Tarn::eOk);
                host.setWorkingDatabase(nullptr);
                drawing = std::make_unique<KoDbDatabase>();
                host.setWorkingDatabase(drawing.get());
                EXPECT_EQ(operation.run(*drawing), Tarn::eOk) << "the next drawing";
            });
        host.setWorkingDatabase(nullptr);
    }
}

} // namespace
