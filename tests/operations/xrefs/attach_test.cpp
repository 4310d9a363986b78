// Attaching a drawing as an external reference: the host block lends the drawing's model space, and the records
// its entities use come in as dependent records that the drawing's own forward to.

#include <kodb/database/dependencies/file_dependency.h>

#include "database/core/database_imp.h"
#include "operations/xrefs/xref_fixture.h"

namespace {

using namespace kodb::test::xrefs;
using kodb::test::narrow;
using kodb::test::TempFolder;
using kodb::test::TestHost;

TEST(XrefAttach, TheHostBlockShowsTheDrawingsEntitiesOnDependentLayers)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0, u"Dashes")->saveAs(path.c_str()), Tarn::eOk);

    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    ASSERT_FALSE(block.isNull());
    EXPECT_EQ(block, blockNamed(drawing, u"part"));
    EXPECT_EQ(statusOf(block), KoDb::kXrefStatusResolved);
    EXPECT_EQ(lineLengths(block), std::vector<double>{4.0});
    EXPECT_TRUE(hasLayer(drawing, u"part|Walls"));
    EXPECT_EQ(firstLayerName(block), u"part|Walls");
    EXPECT_EQ(linetypeOfLayer(drawing, u"part|Walls"), u"part|Dashes");
    // Layer "0" and the standard linetypes are the host's own.
    EXPECT_FALSE(hasLayer(drawing, u"part|0"));
    {
        const KoDbObjectPointer<KoDbBlockTableRecord> record(block, KoDb::kForRead);
        ASSERT_EQ(record.status(), Tarn::eOk);
        EXPECT_TRUE(record->isFromExternalReference());
        EXPECT_EQ(std::u16string(record->pathName()), path);
        ASSERT_NE(record->xrefDatabase(), nullptr);
        EXPECT_EQ(record->xrefDatabase()->xrefBlockId(), block);
    }
}

TEST(XrefAttach, ADefpointsLayerTheHostLacksBecomesTheHostsOwnContinuousWhiteAndOff)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("plan.zsf");
    ASSERT_EQ(drawingWithLine(u"Defpoints", 4.0, u"Dashes")->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    ASSERT_FALSE(hasLayer(drawing, u"Defpoints"));
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    EXPECT_FALSE(hasLayer(drawing, u"plan|Defpoints"));
    EXPECT_EQ(firstLayerName(block), u"Defpoints");
    KoDbLayerTable* layers = nullptr;
    ASSERT_EQ(drawing.getSymbolTable(layers, KoDb::kForRead), Tarn::eOk);
    KoDbObjectId id;
    EXPECT_EQ(layers->getAt(u"Defpoints", id), Tarn::eOk);
    ASSERT_EQ(layers->close(), Tarn::eOk);
    const KoDbObjectPointer<KoDbLayerTableRecord> defpoints(id, KoDb::kForRead);
    ASSERT_EQ(defpoints.status(), Tarn::eOk);
    EXPECT_FALSE(defpoints->isDependent());
    EXPECT_TRUE(defpoints->isOff());
    EXPECT_EQ(defpoints->color().colorIndex(), 7);
    EXPECT_EQ(linetypeOfLayer(drawing, u"Defpoints"), u"Continuous");
}

TEST(XrefAttach, ADrawingNamedLikeAnOrdinaryBlockOrTheHostItselfIsRefusedAndTheHostStaysAsItWas)
{
    TestHost host;
    TempFolder folder;
    const std::u16string plan = folder.file("plan.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 4.0)->saveAs(plan.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    host.setWorkingDatabase(&drawing);
    {
        KoDbBlockTable* blocks = nullptr;
        ASSERT_EQ(drawing.getSymbolTable(blocks, KoDb::kForWrite), Tarn::eOk);
        kodb::test::addNamedRecord<KoDbBlockTableRecord>(*blocks, u"PLAN");
        ASSERT_EQ(blocks->close(), Tarn::eOk);
    }
    const std::u16string hostPath = folder.file("site.zsf");
    saveAsHost(drawing, hostPath);
    struct Case
    {
        std::u16string path;
        const char16_t* told;
    };
    for (const Case& c :
         {Case{plan, u"is the name of a block of the drawing"}, Case{hostPath, u"is the host drawing itself"}}) {
        SCOPED_TRACE(narrow(c.path));
        host.clearOutput();
        KoDbObjectId block;
        EXPECT_NE(kodbAttachXref(&drawing, c.path.c_str(), nullptr, block), Tarn::eOk);
        EXPECT_NE(host.output().find(c.told), std::u16string::npos) << narrow(host.output());
        EXPECT_FALSE(hasLayer(drawing, u"plan|Walls"));
        EXPECT_TRUE(blockNamed(drawing, u"site").isNull());
        const KoDbObjectPointer<KoDbBlockTableRecord> ordinary(blockNamed(drawing, u"PLAN"), KoDb::kForRead);
        ASSERT_EQ(ordinary.status(), Tarn::eOk);
        EXPECT_FALSE(ordinary->isFromExternalReference());
    }
}

} // namespace

namespace {

TEST(XrefAttach, TheHostDependsOnTheFileOfEachReference)
{
    TestHost host;
    TempFolder folder;
    const std::u16string path = folder.file("part.zsf");
    ASSERT_EQ(drawingWithLine(u"Walls", 1.0)->saveAs(path.c_str()), Tarn::eOk);
    KoDbDatabase drawing;
    KoDbObjectId block;
    ASSERT_EQ(kodbAttachXref(&drawing, path.c_str(), nullptr, block), Tarn::eOk);
    KoFileDependencyInfo* info = nullptr;
    ASSERT_EQ(KoDbImpDatabase::of(&drawing)->fileDependencies().getEntry(u"Tarn:XRef", path.c_str(), info, true),
              Tarn::eOk);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->fileName, u"part.zsf");
    EXPECT_EQ(info->referenceCount, 1);
    delete info;
}

TEST(XrefAttach, AWalkOfTheReferenceTreeListsTheFilesTheReferencesDependOn)
{
    TestHost host;
    TempFolder folder;
    const std::u16string inner = folder.file("inner.zsf");
    const std::u16string outer = folder.file("outer.zsf");
    ASSERT_EQ(drawingWithLine(u"Pipes", 1.0)->saveAs(inner.c_str()), Tarn::eOk);
    {
        std::unique_ptr<KoDbDatabase> drawing = drawingWithLine(u"Walls", 2.0);
        KoDbObjectId nested;
        ASSERT_EQ(kodbAttachXref(drawing.get(), inner.c_str(), nullptr, nested), Tarn::eOk);
        place(*drawing, nested);
        ASSERT_EQ(drawing->saveAs(outer.c_str()), Tarn::eOk);
    }
    // The host's own list knows only the outer drawing.
    KoDbDatabase drawing;
    KoDbFileDependencyManager& list = KoDbImpDatabase::of(&drawing)->fileDependencies();
    ASSERT_NE(list.createEntry(u"Tarn:XRef", outer.c_str(), true, false), 0);
    const std::int32_t own = list.countEntries();

    auto walk = [&](bool tree) {
        std::vector<std::u16string> names;
        EXPECT_EQ(list.iteratorInitialize(u"Tarn:XRef", false, false, tree), Tarn::eOk);
        for (std::int32_t index = list.iteratorNext(); index != 0; index = list.iteratorNext()) {
            KoFileDependencyInfo* info = nullptr;
            if (list.getEntry(index, info, true) == Tarn::eOk && info)
                names.push_back(info->fileName);
            delete info;
        }
        return names;
    };
    EXPECT_EQ(walk(false), std::vector<std::u16string>{u"outer.zsf"});
    EXPECT_EQ(walk(true), (std::vector<std::u16string>{u"outer.zsf", u"inner.zsf"}));
    EXPECT_EQ(walk(true).size(), 2u) << "the referenced lists are merged once";
    EXPECT_EQ(list.countEntries(), own) << "merged entries are not the drawing's own";
}

} // namespace
