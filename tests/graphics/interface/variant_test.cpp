#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/graphics/interface/variant.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(Variant, TablesFindNamesInAnyCaseAndEnumerateInTheOrderNamesWereFirstSeen)
{
    kodb::test::TestHost host;
    KoGiVariant table;
    table.setElem(u"variantFirstSeenA", KoGiVariant(std::int32_t{1}));
    table.deleteElem(u"variantFirstSeenA");
    table.setElem(u"variantFirstSeenB", KoGiVariant(2.5));
    table.setElem(u"variantFirstSeenA", KoGiVariant(true));
    ASSERT_EQ(table.getElemCount(), 2);
    ASSERT_NE(table.getElem(u"VARIANTFIRSTSEENB"), nullptr);
    EXPECT_EQ(table.getElem(u"VARIANTFIRSTSEENB")->asDouble(), 2.5);

    char16_t* name = nullptr;
    KoGiVariant* first = table.getElemAt(-1, name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::u16string(name), u"variantFirstSeenA"); // seen first, listed first
    std::free(name);
    KoGiVariant out;
    EXPECT_EQ(table.getElemAt(2, name, out), Tarn::eOutOfRange);

    table.set(1.0); // a value drops the elements
    EXPECT_EQ(table.getElemCount(), 0);
    EXPECT_EQ(table.getElem(u"x", out), Tarn::eNotApplicable);
}

TEST(Variant, RoundTripsThroughResultBuffersWithEmptyNestedTables)
{
    kodb::test::TestHost host;
    KoGiVariant inner;
    inner.setElem(u"count", KoGiVariant(std::int32_t{70000}));
    KoGiVariant empty;
    empty.setElem(u"gone", KoGiVariant());
    empty.deleteElem(u"gone");
    KoGiVariant table;
    table.setElem(u"empty", empty);
    table.setElem(u"inner", inner);
    table.setElem(u"label", KoGiVariant(KoString(u"text")));
    KoCmColor color;
    ASSERT_EQ(color.setRGB(10, 20, 30), Tarn::eOk);
    table.setElem(u"colour", KoGiVariant(color));

    resbuf* first = nullptr;
    resbuf* last = nullptr;
    ASSERT_EQ(table.toResbuf(first, last), Tarn::eOk);
    const resbuf* cursor = first;
    KoGiVariant back;
    ASSERT_EQ(back.fromResbuf(cursor), Tarn::eOk);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_TRUE(back == table);
    ASSERT_NE(back.getElem(u"empty"), nullptr);
    EXPECT_EQ(back.getElem(u"empty")->type(), KoGiVariant::kTable);
    EXPECT_EQ(back.getElem(u"inner")->getElem(u"count")->asInt(), 70000);
    koutRelRb(first);

    KoGiVariant undefined;
    first = last = nullptr;
    EXPECT_EQ(undefined.toResbuf(first, last), Tarn::eOutOfRange);
}

TEST(Variant, MalformedChainsAreRefused)
{
    kodb::test::TestHost host;
    resbuf* unnamed = koutBuildList(469, 1.0, 292, 0, 0);
    const resbuf* cursor = unnamed;
    KoGiVariant table;
    EXPECT_EQ(table.fromResbuf(cursor), Tarn::eBadZtxSequence);
    koutRelRb(unnamed);

    resbuf* open = koutBuildList(300, u"a", 469, 1.0, 0); // no closing 292
    cursor = open;
    EXPECT_EQ(table.fromResbuf(cursor), Tarn::eBadZtxSequence);
    koutRelRb(open);

    // Nesting deeper than the limit is refused, not followed.
    resbuf* deep = nullptr;
    for (int i = 0; i < KoGiVariant::kMaxDepth + 4; ++i)
        kds_catrb(&deep, koutBuildList(300, u"n", 0));
    cursor = deep;
    EXPECT_EQ(table.fromResbuf(cursor), Tarn::eBadZtxSequence);
    koutRelRb(deep);
}
