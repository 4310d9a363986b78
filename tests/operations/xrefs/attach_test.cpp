// Attaching a drawing as an external reference: the host block lends the drawing's model space, and the records
// its entities use come in as dependent records that the drawing's own forward to.

#include <kodb/database/dependencies/file_dependency.h>

#include "database/core/database_imp.h"
#include "operations/xrefs/xref_fixture.h"

namespace {

using namespace kodb::test::xrefs;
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

} // namespace
