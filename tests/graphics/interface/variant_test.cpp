/*
 * Checks a variant that holds either one value or a table of named elements, and its conversion to
 * and from a linked chain of result buffers. A nested table is written to a chain, compared code
 * by code and read back; the same reader then has to refuse chains built by hand with one defect
 * or another. Names match without regard to case. The tests release the chains themselves, also
 * after a refused read.
 */
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/graphics/interface/variant.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Keeps just the type codes, so that the shape of a chain can be compared with a literal list. A
// null chain gives an empty list.
std::vector<std::int16_t> codes(const resbuf* chain)
{
    std::vector<std::int16_t> out;
    for (; chain; chain = chain->rbnext)
        out.push_back(chain->restype);
    return out;
}

// A chain of (code, short or text) items for the reader.
resbuf* chainOf(const std::vector<std::pair<std::int16_t, const char16_t*>>& items)
{
    resbuf* head = nullptr;
    // Points at the link to fill next, first the head and then the rbnext of the last item, so the
    // first item needs no special case.
    resbuf** tail = &head;
    for (const auto& [code, text] : items) {
        *tail = koutNewRb(code);
        if (text)
            (void)koutNewString(text, (*tail)->resval.rstring);
        tail = &(*tail)->rbnext;
    }
    return head;
}

} // namespace

TEST(Variant, HoldsValuesAndTablesOfNamedElements)
{
    kodb::test::TestHost host;
    KoGiVariant table;
    // The process meets "vA" before "vB", so vA comes first however the elements are set.
    EXPECT_EQ(table.getElem(u"vA"), nullptr);
    table.setElem(u"vB", KoGiVariant(std::int32_t{2}));
    // "Va" names the same element as "vA"; the spelling met first is the one that getElemAt
    // returns below.
    table.setElem(u"Va", KoGiVariant(true));
    ASSERT_EQ(table.type(), KoGiVariant::kTable);
    ASSERT_EQ(table.getElemCount(), 2);
    char16_t* name = nullptr;
    KoGiVariant first;
    // An index of -1 is accepted and gives the first element.
    ASSERT_EQ(table.getElemAt(-1, name, first), Tarn::eOk);
    EXPECT_EQ(std::u16string(name), u"vA");
    // The name is a copy that the caller has to free.
    std::free(name);
    EXPECT_TRUE(first.asBoolean());
    EXPECT_EQ(table.getElemAt(2, name, first), Tarn::eOutOfRange);

    KoGiVariant found;
    EXPECT_EQ(table.getElem(u"VB", found), Tarn::eOk);
    EXPECT_EQ(found.asInt(), 2);
    EXPECT_EQ(found.asDouble(), 2.0);
    EXPECT_EQ(table.getElem(u"none", found), Tarn::eKeyNotFound);
    // A variant that holds a number reports that it has no elements at all, which is a different
    // error from a missing key.
    EXPECT_EQ(KoGiVariant(1.5).getElem(u"vA", found), Tarn::eNotApplicable);

    // The copy has its own elements, so deleting one from the original makes the two differ.
    const KoGiVariant copy(table);
    EXPECT_TRUE(copy == table);
    table.deleteElem(u"va");
    EXPECT_FALSE(copy == table);
    table.set(3.0);
    EXPECT_EQ(table.getElemCount(), 0);
    // An integer can be read as a double, as above, but a double read as an integer gives 0 and
    // not 3.
    EXPECT_EQ(table.asInt(), 0);
    EXPECT_EQ(table.copyFrom(nullptr), Tarn::eInvalidInput);
}

TEST(Variant, GoesThroughResultBuffersAndBack)
{
    kodb::test::TestHost host;
    KoCmColor color;
    ASSERT_EQ(color.setRGB(10, 20, 30), Tarn::eOk);
    KoGiVariant inner;
    inner.setElem(u"rGreeting", KoGiVariant(KoString(u"hello")));
    KoGiVariant table;
    table.setElem(u"rFlag", KoGiVariant(true));
    table.setElem(u"rColour", KoGiVariant(color));
    table.setElem(u"rNested", inner);
    KoGiVariant empty;
    // Setting one element and deleting it leaves a table without elements, which is not the same
    // as a variant that holds nothing.
    empty.setElem(u"rGone", KoGiVariant(1.0));
    empty.deleteElem(u"rGone");
    table.setElem(u"rEmpty", empty);
    table.setElem(u"rLast", KoGiVariant(std::int32_t{-7}));

    resbuf* chain = nullptr;
    ASSERT_EQ(kogiVariantToResbuf(table, chain), Tarn::eOk);
    // 300 carries a name and 292 closes a table. The colour takes the three items 62, 420 and 291,
    // the nested table runs 300, 301, 292, and the empty one is a name followed at once by 292.
    EXPECT_EQ(codes(chain),
              (std::vector<std::int16_t>{300, 291, 300, 62, 420, 291, 300, 300, 301, 292, 300, 292, 300, 271, 292}));
    // The empty nested table does not end the outer one: the element after it survives.
    const resbuf* at = chain;
    KoGiVariant back;
    ASSERT_EQ(kogiVariantFromResbuf(at, back), Tarn::eOk);
    // The reader moves this pointer along as it consumes items, so null means that nothing was
    // left over. The head stays in chain for the release.
    EXPECT_EQ(at, nullptr);
    EXPECT_TRUE(back == table);
    EXPECT_EQ(back.getElem(u"rcolour")->asColor().red(), 10);
    EXPECT_EQ(back.getElem(u"rLast")->asInt(), -7);
    (void)koutRelRb(chain);

    resbuf* none = nullptr;
    // A variant without a value has no form in a chain, and the output pointer stays null, so
    // there is nothing to release.
    EXPECT_EQ(kogiVariantToResbuf(KoGiVariant(), none), Tarn::eOutOfRange);
    EXPECT_EQ(none, nullptr);
}

TEST(Variant, RefusesBrokenChains)
{
    kodb::test::TestHost host;
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::int16_t, const char16_t*>> items;
    };
    // A name directly after a name opens a nested table, so this run of names goes deeper than
    // kogiVariantMaxDepth.
    std::vector<std::pair<std::int16_t, const char16_t*>> deep;
    for (int i = 0; i < kogiVariantMaxDepth + 2; ++i)
        deep.push_back({300, u"n"});
    deep.push_back({291, nullptr});
    const Case cases[] = {
        {"value before a name", {{291, nullptr}, {292, nullptr}}},
        {"no end", {{300, u"a"}, {291, nullptr}}},
        {"colour without its items", {{300, u"a"}, {62, nullptr}, {292, nullptr}}},
        {"unknown code", {{300, u"a"}, {10, nullptr}, {292, nullptr}}},
        {"nested too deep", deep},
    };
    for (const Case& c : cases) {
        resbuf* chain = chainOf(c.items);
        const resbuf* at = chain;
        KoGiVariant table;
        EXPECT_EQ(kogiVariantFromResbuf(at, table), Tarn::eBadZtxSequence) << c.what;
        (void)koutRelRb(chain);
    }
}
