/*
 * Puts data on a database object in named sections through KoXrecRoundTrip and reads it back as
 * strings, bytes or single keyed values, checking the status of each call. The fixture adds a bare
 * object to a database and leaves it open for write, since the put and yank calls are given the
 * open object. A yank removes the section it reads, so the order of calls within a test matters.
 * lookUpString works from an id instead, and its test closes the object first.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/round_trip.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class Plain : public KoDbObject
{};

class RoundTrip : public testing::Test
{
protected:
    RoundTrip()
    {
        KoDbObjectId id;
        EXPECT_EQ(database.addKoDbObject(id, object), Tarn::eOk); // stays open for write
    }
    // Runs before the database member is destroyed. A test that closes the object itself sets the
    // pointer to null, which keeps it from being closed a second time here.
    ~RoundTrip() override
    {
        if (object)
            (void)object->close();
    }

    resbuf* chainOf(std::int16_t code, const char16_t* text)
    {
        resbuf* node = koutNewRb(code);
        // Leaves room for the terminator at two bytes a character: "old" takes (3 + 1) * 2 = 8
        // bytes.
        node->resval.rstring = static_cast<char16_t*>(std::malloc((std::char_traits<char16_t>::length(text) + 1) * 2));
        std::char_traits<char16_t>::copy(node->resval.rstring, text, std::char_traits<char16_t>::length(text) + 1);
        return node;
    }

    // Declared before the database, so it is built first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database{false, true};
    Plain* object = new Plain;
};

} // namespace

TEST_F(RoundTrip, SectionsAreReplacedTakenAndGoneWithTheLast)
{
    resbuf* first = chainOf(1, u"old");
    resbuf* second = chainOf(1, u"new");
    resbuf* other = chainOf(1, u"kept");
    ASSERT_EQ(KoXrecRoundTrip::putSection(*first, object, u"A"), KoXrecRoundTrip::eOk);
    ASSERT_EQ(KoXrecRoundTrip::putSection(*other, object, u"B"), KoXrecRoundTrip::eOk);
    ASSERT_EQ(KoXrecRoundTrip::putSection(*second, object, u"A"), KoXrecRoundTrip::eOk);
    EXPECT_FALSE(object->extensionDictionary().isNull());

    resbuf* data = nullptr;
    EXPECT_EQ(KoXrecRoundTrip::yankSection(data, object, u"C"), KoXrecRoundTrip::eNoSection);
    char16_t* text = nullptr;
    ASSERT_EQ(KoXrecRoundTrip::yankSectionString(object, u"A", text), KoXrecRoundTrip::eOk);
    EXPECT_EQ(std::u16string(text), u"new");
    std::free(text);
    // Section B holds a string, so asking for an integer fails, yet the yank still takes the
    // section out.
    std::int16_t small = 0;
    EXPECT_EQ(KoXrecRoundTrip::yankSectionInt16(object, u"B", small), KoXrecRoundTrip::eNotThatKind);
    // The last section took the xrecord with it.
    EXPECT_EQ(KoXrecRoundTrip::yankSection(data, object, u"B"), KoXrecRoundTrip::eNoRoundTripData);
    (void)koutRelRb(first);
    (void)koutRelRb(second);
    (void)koutRelRb(other);
}

TEST_F(RoundTrip, RefusesBadNamesAndData)
{
    resbuf* marker = chainOf(102, u"X");
    EXPECT_EQ(KoXrecRoundTrip::putSection(*marker, object, u"A"), KoXrecRoundTrip::eInvalidInput);
    EXPECT_EQ(KoXrecRoundTrip::putSection(*marker, object, u""), KoXrecRoundTrip::eInvalidInput);
    EXPECT_EQ(KoXrecRoundTrip::putSection(*marker, nullptr, u"A"), KoXrecRoundTrip::eNullObject);
    EXPECT_TRUE(object->extensionDictionary().isNull());
    (void)koutRelRb(marker);

    const char bytes[] = {1, 2, 3};
    ASSERT_EQ(KoXrecRoundTrip::putSectionBinary(object, u"BIN", bytes, 3), KoXrecRoundTrip::eOk);
    void* back = nullptr;
    std::int32_t size = 0;
    ASSERT_EQ(KoXrecRoundTrip::yankSectionBinary(object, u"BIN", back, size), KoXrecRoundTrip::eOk);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(static_cast<char*>(back)[2], 3);
    std::free(back);
}

TEST_F(RoundTrip, LooksUpAKeyedValueIgnoringCase)
{
    // The first node is the key and the one after it the value.
    resbuf* pairs = chainOf(1, u"CTableStyle");
    pairs->rbnext = chainOf(2, u"Standard");
    ASSERT_EQ(KoXrecRoundTrip::putSection(*pairs, object, u"VARS"), KoXrecRoundTrip::eOk);
    (void)koutRelRb(pairs);
    // Read while the object is still open; after the close the look-up has nothing but this id.
    const KoDbObjectId id = object->objectId();
    ASSERT_EQ(object->close(), Tarn::eOk);
    object = nullptr;

    char16_t* value = nullptr;
    ASSERT_EQ(KoXrecRoundTrip::lookUpString(id, u"CTABLESTYLE", value), Tarn::eOk);
    EXPECT_EQ(std::u16string(value), u"Standard");
    std::free(value);
    EXPECT_EQ(KoXrecRoundTrip::lookUpString(id, u"OTHER", value), Tarn::eKeyNotFound);
    EXPECT_EQ(KoXrecRoundTrip::lookUpString(id, nullptr, value), Tarn::eInvalidInput);
}
