#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/leader_styles/mleader_style.h>

#include "database/filers/bag_out_filer.h"
#include "database/filers/ztx_in_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

TEST(MLeaderStyles, SettersGuardTheirValues)
{
    kodb::test::TestHost host;
    KoDbMLeaderStyle style;
    EXPECT_EQ(style.bitFlags(), 0u);
    EXPECT_EQ(style.description(), nullptr);
    EXPECT_EQ(style.setMaxLeaderSegmentsPoints(0), Tarn::eOk);
    EXPECT_EQ(style.setMaxLeaderSegmentsPoints(1), Tarn::eInvalidInput);
    EXPECT_EQ(style.maxLeaderSegmentsPoints(), 0);
    EXPECT_EQ(style.setFirstSegmentAngleConstraint(12), Tarn::eOk);
    EXPECT_EQ(style.firstSegmentAngleConstraint(), 12);
    EXPECT_EQ(style.setFirstSegmentAngleConstraint(13), Tarn::eInvalidInput);
    EXPECT_EQ(style.setTextAttachmentType(3), Tarn::eOk);
    EXPECT_EQ(style.textAttachmentType(2), 6);
    EXPECT_EQ(style.setTextAttachmentType(4, 2), Tarn::eOk);
    EXPECT_EQ(style.textAttachmentType(), 3);
    EXPECT_TRUE(style.overwritePropChanged());
    kodb::platform::Guid* none = nullptr;
    EXPECT_EQ(style.getClassID(none), Tarn::eNullPtr);
}

TEST(MLeaderStyles, ANewDrawingHoldsTheStandardStyle)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    KoDbObjectPointer<KoDbMLeaderStyle> standard(database.mleaderstyle(), KoDb::kForRead);
    ASSERT_EQ(standard.status(), Tarn::eOk);
    EXPECT_EQ(std::u16string(standard->description()), u"Standard");
    EXPECT_EQ(standard->landingGap(), 0.09);
    EXPECT_EQ(standard->textAttachmentType(1), 1);
    EXPECT_TRUE(standard->leaderLineColor().isByBlock());
    EXPECT_EQ(standard->leaderLineTypeId(), database.byBlockLinetype());
    char16_t* name = nullptr;
    ASSERT_EQ(standard->getName(name), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"Standard");
    delete[] name;

    KoDbMLeaderStyle second;
    KoDbObjectId id;
    EXPECT_EQ(second.postMLeaderStyleToDb(&database, u"Standard", id), Tarn::eDuplicateKey);
    EXPECT_EQ(second.postMLeaderStyleToDb(nullptr, u"Other", id), Tarn::eNoDatabase);
}

TEST(MLeaderStyles, TheExchangeRecordJoinsSplitContents)
{
    kodb::test::TestHost host;
    KoDbMLeaderStyle source;
    ASSERT_EQ(source.setDescription(u"arrows"), Tarn::eOk);
    ASSERT_EQ(source.setBreakSize(0.5), Tarn::eOk);
    BagOutFiler out;
    ASSERT_EQ(source.ztxOutFields(&out), Tarn::eOk);
    resbuf* written = out.getResBufChain();
    // The record from its subclass marker on, with the contents split over two groups.
    resbuf* chain = written;
    while (chain && chain->restype != 100)
        chain = chain->rbnext;
    ASSERT_NE(chain, nullptr);
    resbuf* tail = chain;
    while (tail->rbnext)
        tail = tail->rbnext;
    tail->rbnext = koutBuildList(300, u"first ", 300, u"second", 0);
    KoDbMLeaderStyle read;
    BagInFiler in(chain, nullptr);
    in.haltAtClassBoundries(true);
    EXPECT_EQ(read.ztxInFields(&in), Tarn::eOk);
    koutRelRb(written);
    EXPECT_EQ(read.breakSize(), 0.5);
    EXPECT_EQ(std::u16string(read.description()), u"arrows");
    BagOutFiler again;
    ASSERT_EQ(read.ztxOutFields(&again), Tarn::eOk);
    resbuf* rewritten = again.getResBufChain();
    std::u16string contents;
    for (const resbuf* item = rewritten; item; item = item->rbnext)
        if (item->restype == 300)
            contents += item->resval.rstring;
    koutRelRb(rewritten);
    EXPECT_EQ(contents, u"first second");
}

} // namespace
