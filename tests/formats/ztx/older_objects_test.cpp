// Objects of an exchange file of an older version take back, once the whole file is in, what they kept in
// records that the file holds after them.

#include <kodb/blocks/indexes/clip_boundary.h>
#include <kodb/blocks/indexes/spatial_index.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/geometry/linear/point2d.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

KoDbObjectId addViewport(KoDbDatabase& database)
{
    KoDbObjectId paper;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        paper = table->paperSpaceId();
    }
    KoDbObjectPointer<KoDbBlockTableRecord> block(paper, KoDb::kForWrite);
    auto* viewport = new KoDbViewport;
    KoDbObjectId id;
    EXPECT_EQ(block->appendKoDbEntity(id, viewport), Tarn::eOk);
    EXPECT_EQ(viewport->setGridMajor(10), Tarn::eOk);
    EXPECT_EQ(viewport->setBrightness(3.0), Tarn::eOk);
    EXPECT_EQ(viewport->setContrast(-4.0), Tarn::eOk);
    EXPECT_EQ(viewport->setDefaultLightingOn(false), Tarn::eOk);
    EXPECT_EQ(viewport->setLocked(), Tarn::eOk);
    EXPECT_EQ(viewport->close(), Tarn::eOk);
    return id;
}

} // namespace

// A viewport of an exchange file of the 2007 series keeps its newer values in round-trip sections: they come
// back, and what the record itself carries stays as the record gave it.
TEST(ZtxOlderObjects, AViewportTakesBackWhatItsRoundTripSectionsKept)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    const KoDbObjectId id = addViewport(database);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-ztx-older-objects";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "viewport.ztx").u16string();
    ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, KoDb::kZsf2007, KoDb::MaintenanceReleaseVersion(0)),
              Tarn::eOk);
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, id.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbViewport> read(backId, KoDb::kForRead);
    ASSERT_EQ(read.status(), Tarn::eOk);
    EXPECT_EQ(read->gridMajor(), 10);
    EXPECT_EQ(read->brightness(), 3.0);
    EXPECT_EQ(read->contrast(), -4.0);
    EXPECT_FALSE(read->isDefaultLightingOn());
    EXPECT_TRUE(read->isLocked());
    std::filesystem::remove_all(folder);
}

namespace {

// A reference in model space to a block of one line, clipped to the inside-out of a rectangle; the id of the
// reference goes to `referenceId`.
void addReferenceWithInvertedClip(KoDbDatabase& database, KoDbObjectId& referenceId)
{
    KoDbObjectId block;
    {
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForWrite);
        auto* record = new KoDbBlockTableRecord;
        ASSERT_EQ(record->setName(u"Door"), Tarn::eOk);
        ASSERT_EQ(table->add(block, record), Tarn::eOk);
        auto* line = new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(10, 0, 0));
        ASSERT_EQ(record->appendKoDbEntity(line), Tarn::eOk);
        ASSERT_EQ(line->close(), Tarn::eOk);
        ASSERT_EQ(record->close(), Tarn::eOk);
    }
    KoDbObjectPointer<KoDbBlockTableRecord> model(database.currentSpaceId(), KoDb::kForWrite);
    auto* reference = new KoDbBlockReference(KoGePoint3d(0, 0, 0), block);
    ASSERT_EQ(model->appendKoDbEntity(referenceId, reference), Tarn::eOk);
    auto* filter = new KoDbSpatialFilter;
    KoGePoint2dArray corners;
    corners.append(KoGePoint2d(0, 0));
    corners.append(KoGePoint2d(4, 2));
    ASSERT_EQ(filter->setDefinition(corners, KoGeVector3d::kZAxis, 0.0, 1e300, 1e300, true), Tarn::eOk);
    ASSERT_EQ(filter->setInverted(true), Tarn::eOk);
    // The filter joins the drawing and is closed.
    ASSERT_EQ(KoDbIndexFilterManager::addFilter(reference, filter), Tarn::eOk);
    ASSERT_EQ(reference->close(), Tarn::eOk);
}

} // namespace

// Release 14 knows no inverted clip: the clip of a reference keeps its boundary, and the round-trip record of its
// filter tells that it was inverted; the read puts it back together.
TEST(ZtxOlderObjects, AnInvertedClipOfAReferenceComesBackFromRelease14)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId referenceId;
    addReferenceWithInvertedClip(database, referenceId);
    ASSERT_FALSE(referenceId.isNull());
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-ztx-older-clip";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "clip.ztx").u16string();
    ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, KoDb::kZsfR14, KoDb::MaintenanceReleaseVersion(0)),
              Tarn::eOk);
    {
        std::ifstream in(folder / "clip.ztx", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("TARN_INVERTEDCLIP_ROUNDTRIP"), std::string::npos);
    }
    KoDbDatabase back(false, true);
    ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
    KoDbObjectId backId;
    ASSERT_EQ(back.getKoDbObjectId(backId, false, referenceId.handle()), Tarn::eOk);
    KoDbObjectPointer<KoDbBlockReference> reference(backId, KoDb::kForRead);
    ASSERT_EQ(reference.status(), Tarn::eOk);
    KoDbFilter* found = nullptr;
    ASSERT_EQ(KoDbIndexFilterManager::getFilter(reference.object(), KoDbSpatialFilter::desc(), KoDb::kForRead, found),
              Tarn::eOk);
    auto* filter = KoDbSpatialFilter::cast(found);
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isInverted());
    EXPECT_EQ(filter->close(), Tarn::eOk);
    std::filesystem::remove_all(folder);
}

// A file may keep an inverted clip as a plain boundary, with the inverted boundary and the plain one to compare
// with in the round-trip record of the clip, and without a record of what its writer decomposed: the read takes
// the inverted boundary back all the same. A clip whose boundary is no longer the one compared with stays plain.
TEST(ZtxOlderObjects, AClipKeptInItsRoundTripRecordComesBackInvertedAfterTheRead)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectId referenceId;
    addReferenceWithInvertedClip(database, referenceId);
    ASSERT_FALSE(referenceId.isNull());
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kodb-ztx-kept-clip";
    std::filesystem::create_directories(folder);
    const std::u16string name = (folder / "clip.ztx").u16string();
    ASSERT_EQ(kodbZtxOutAsVersion(&database, name.c_str(), 16, KoDb::kZsfR14, KoDb::MaintenanceReleaseVersion(0)),
              Tarn::eOk);
    std::string written;
    {
        std::ifstream in(folder / "clip.ztx", std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The kept boundary becomes a triangle; the file loses the record of what was decomposed.
    const std::string kept = "TARN_INVERTEDCLIP_ROUNDTRIP\r\n";
    const std::string compare = "102\r\nTARN_INVERTEDCLIP_ROUNDTRIP_COMPARE\r\n";
    const std::size_t keptAt = written.find(kept);
    const std::size_t compareAt = written.find(compare);
    ASSERT_NE(keptAt, std::string::npos);
    ASSERT_NE(compareAt, std::string::npos);
    const std::string triangle = " 10\r\n1.0\r\n 20\r\n1.0\r\n 30\r\n0.0\r\n 10\r\n3.0\r\n 20\r\n1.0\r\n 30\r\n0.0\r\n"
                                 " 10\r\n2.0\r\n 20\r\n2.0\r\n 30\r\n0.0\r\n";
    written.replace(keptAt + kept.size(), compareAt - keptAt - kept.size(), triangle);
    for (const char* decomposed : {"KODB_RECOMPOSE_DATA"}) {
        const std::size_t at = written.find(decomposed);
        if (at != std::string::npos)
            written[at] = 'X';
    }
    for (const bool sameBoundary : {true, false}) {
        SCOPED_TRACE(sameBoundary ? "the boundary compared" : "a boundary changed since");
        std::string text = written;
        if (!sameBoundary) {
            const std::size_t at = text.find("4.0", text.find(compare));
            ASSERT_NE(at, std::string::npos);
            text[at] = '5';
        }
        {
            std::ofstream out(folder / "clip.ztx", std::ios::binary | std::ios::trunc);
            out << text;
        }
        KoDbDatabase back(false, true);
        ASSERT_EQ(back.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        KoDbObjectId backId;
        ASSERT_EQ(back.getKoDbObjectId(backId, false, referenceId.handle()), Tarn::eOk);
        KoDbObjectPointer<KoDbBlockReference> reference(backId, KoDb::kForRead);
        ASSERT_EQ(reference.status(), Tarn::eOk);
        KoDbFilter* found = nullptr;
        ASSERT_EQ(
            KoDbIndexFilterManager::getFilter(reference.object(), KoDbSpatialFilter::desc(), KoDb::kForRead, found),
            Tarn::eOk);
        auto* filter = KoDbSpatialFilter::cast(found);
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(filter->definition(), nullptr);
        EXPECT_EQ(filter->isInverted(), sameBoundary);
        EXPECT_EQ(filter->definition()->points().length(), sameBoundary ? 3 : 2);
        EXPECT_EQ(filter->close(), Tarn::eOk);
    }
    std::filesystem::remove_all(folder);
}
