/*
 * Writes groups through BagOutFiler and checks the order in which they come out as a resbuf chain.
 * The filer may move the handle and the references, so the tests flatten each finished chain with
 * codesOf and compare the codes. A chain taken from the filer belongs to the test, which releases
 * it with koutRelRb.
 */
#include <kodb/database/ids/handle.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/geometry/linear/point2d.h>

#include "database/filers/exchange/bag_out_filer.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

namespace {

std::vector<int> codesOf(const resbuf* chain)
{
    std::vector<int> codes;
    for (; chain; chain = chain->rbnext)
        codes.push_back(chain->restype);
    return codes;
}

class BagOut : public testing::Test
{
protected:
    kodb::test::TestHost host;
    BagOutFiler filer;
};

} // namespace

TEST_F(BagOut, PutsTheHandleAmongTheEntityHeader)
{
    (void)filer.writeString(0, u"LINE");
    (void)filer.writeKoDbHandle(5, KoDbHandle(0x2A));
    (void)filer.writeInt16(67, 1);
    (void)filer.writeString(8, u"0");
    (void)filer.writeInt16(62, 3);
    (void)filer.writeString(100, u"KoDbLine");
    ASSERT_EQ(filer.writeEOF(), Tarn::eOk);
    // The current chain starts at the subclass marker; the header groups before it are joined on
    // by resbufFromBagOutFiler.
    const resbuf* chain = filer.getCurBufChain();
    EXPECT_EQ(chain->restype, 100);
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    resbufFromBagOutFiler(filer, head, tail);
    // Written as 0, 5, 67, 8, 62, 100: the layer and colour move up behind the name, and the
    // handle and the 67 group follow them.
    EXPECT_EQ(codesOf(head), (std::vector<int>{0, 8, 62, 5, 67, 100}));
    EXPECT_EQ(std::u16string(head->rbnext->rbnext->rbnext->resval.rstring), u"2A");
    EXPECT_EQ(filer.getCurBufChain(), nullptr);
    (void)koutRelRb(head);
}

TEST_F(BagOut, AnObjectKeepsItsOrderAndItsReferencesComeFirst)
{
    // Puts a -1 group in front, with an entity name that kodbValKey accepts.
    filer.initializeEntget(0x1234);
    (void)filer.writeString(0, u"DICTIONARY");
    (void)filer.writeKoDbHandle(5, KoDbHandle(7));
    (void)filer.writeObjectId(330, KoDbObjectId());
    (void)filer.writeString(100, u"KoDbDictionary");
    (void)filer.writeString(1, nullptr); // no node
    (void)filer.writeDouble(50, std::numbers::pi);
    (void)filer.writePoint2d(10, KoGePoint2d(1, 2));
    (void)filer.writeXDataStart();
    ASSERT_EQ(filer.writeEOF(), Tarn::eOk);
    resbuf* head = filer.getResBufChain();
    // The 330 reference was written after the handle but comes before it. The null text left no
    // group, and writeXDataStart gave the closing -3.
    EXPECT_EQ(codesOf(head), (std::vector<int>{-1, 0, 330, 5, 100, 50, 10, -3}));
    EXPECT_TRUE(kodbValKey(head->resval.rlname));
    const resbuf* angle = head;
    // Five steps from the -1 group lead to the 50 group.
    for (int i = 0; i < 5; ++i)
        angle = angle->rbnext;
    EXPECT_EQ(angle->resval.rreal, std::numbers::pi); // radians, as they are
    EXPECT_EQ(filer.filerType(), KoDb::kBagFiler);
    (void)koutRelRb(head);
}

TEST_F(BagOut, DisabledOrderingWritesTheHandleInPlace)
{
    // The answer is the setting just made, in both directions.
    EXPECT_FALSE(filer.validateForEntities(false));
    (void)filer.writeKoDbHandle(5, KoDbHandle(9));
    (void)filer.writeString(8, u"0");
    resbuf* head = filer.getResBufChain();
    EXPECT_EQ(codesOf(head), (std::vector<int>{5, 8}));
    (void)koutRelRb(head);
    EXPECT_TRUE(filer.validateForEntities(true));
}
