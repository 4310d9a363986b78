// The symbol utility services: reserved names, name repair, dependent names, file names and records by name.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/tables/symbol_utilities.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tests call the symbol utility services with literal names and compare the status, the
// numbers and the strings that come back. The services hand out strings through a pointer that the
// caller must free, and taken() turns such a string into a value, frees it and resets the pointer,
// so one variable can serve several calls in turn. Most cases need no database; the last test
// creates records in one and checks what a refused creation leaves behind.
const KoDbSymbolUtilities::InternalServices& services()
{
    return *KoDbSymbolUtilities::servicesPtr106();
}

// Takes over a string the services handed out.
std::u16string taken(char16_t*& text)
{
    // A marker for null keeps "no string was handed out" apart from an empty string.
    std::u16string value = text ? text : u"<null>";
    delete[] text;
    // Without this reset a later call that hands out nothing would leave a dangling pointer to be
    // freed again.
    text = nullptr;
    return value;
}

} // namespace

TEST(SymbolUtilities, ReservedNamesIgnoreCaseAndEscapes)
{
    EXPECT_EQ(services().version(), 106);
    EXPECT_TRUE(services().isLayerZeroName(u"0"));
    // The escape gives a character by its hexadecimal code: 30 is the digit 0.
    EXPECT_TRUE(services().isLayerZeroName(u"\\U+0030"));
    EXPECT_FALSE(services().isLayerZeroName(nullptr));
    EXPECT_TRUE(services().isLinetypeByLayerName(u"BYLAYER"));
    // The prefix test accepts a trailing number, the test for the full name does not.
    EXPECT_TRUE(services().isBlockPaperSpaceNamePrefix(u"*PAPER_SPACE7"));
    EXPECT_FALSE(services().isBlockPaperSpaceName(u"*PAPER_SPACE7"));
    EXPECT_TRUE(services().isViewportActiveName(u"*active"));
    EXPECT_EQ(std::u16string(services().regAppTarnName()), u"TARN");

    // Null sorts before a real name, and so does an empty one; two empty names are equal.
    EXPECT_EQ(services().compareSymbolName(nullptr, u"a"), -1);
    EXPECT_EQ(services().compareSymbolName(u"", u""), 0);
    EXPECT_EQ(services().compareSymbolName(u"", u"a"), -1);
    EXPECT_EQ(services().compareSymbolName(u"a", u""), 1);
    EXPECT_EQ(services().compareSymbolName(u"Door", u"DOOR"), 0);
    EXPECT_EQ(services().compareSymbolName(u"\\U+0044oor", u"door"), 0);
    EXPECT_GT(services().compareSymbolName(u"\\U+0043", u"B"), 0);
}

TEST(SymbolUtilities, DependentNamesAndRepairs)
{
    char16_t* result = nullptr;
    ASSERT_EQ(services().makeDependentName(result, u"X", u"L"), Tarn::eOk);
    EXPECT_EQ(taken(result), u"X|L");
    std::int32_t prefix = 0;
    char16_t* rest = nullptr;
    ASSERT_TRUE(services().splitDependentName(prefix, rest, u"X|L"));
    // The index of the bar, which is also the length of the prefix.
    EXPECT_EQ(prefix, 1);
    EXPECT_EQ(taken(rest), u"L");
    EXPECT_FALSE(services().splitDependentName(prefix, rest, u"plain"));
    // A bar with nothing on either side does not make a dependent name.
    EXPECT_FALSE(services().splitDependentName(prefix, rest, u"|"));

    // The bracket and the space at the end are each replaced by one underscore, so the length
    // stays 4.
    ASSERT_EQ(services().repairSymbolName(result, u"a<b ", false), Tarn::eOk);
    EXPECT_EQ(taken(result), u"a_b_");
    ASSERT_EQ(services().repairSymbolName(result, u"fine name", false), Tarn::eOk);
    // A name that needs no repair succeeds without a string, so callers must be ready for null.
    // The inner space is legal here but not under the older rules below.
    EXPECT_EQ(taken(result), u"<null>");
    ASSERT_EQ(services().repairPreExtendedSymbolName(result, u"two words", false), Tarn::eOk);
    EXPECT_EQ(taken(result), u"two_words");
    // One character over the limit of 31. The call fails and still hands out the name uncut, so
    // the string must be freed after this error too.
    EXPECT_EQ(services().repairPreExtendedSymbolName(result, std::u16string(32, u'a').c_str(), false),
              Tarn::eStringTooLong);
    EXPECT_EQ(taken(result), std::u16string(32, u'a'));

    EXPECT_EQ(services().validatePreExtendedSymbolName(std::u16string(32, u'a').c_str(), false), Tarn::eStringTooLong);
    EXPECT_EQ(services().validateSymbolNameLength(std::u16string(300, u'a').c_str(), false, true, true),
              Tarn::eStringTooLong);
    std::int32_t chars = 0;
    std::int32_t bytes = 0;
    // The two calls differ in the last argument alone, which turns the answer to false; the length
    // is read after the true answer.
    EXPECT_TRUE(services().getMaxSymbolNameLength(chars, bytes, false, false));
    EXPECT_EQ(chars, 31);
    EXPECT_FALSE(services().getMaxSymbolNameLength(chars, bytes, false, true));
}

TEST(SymbolUtilities, FileNames)
{
    kodb::test::TestHost host;
    char16_t* result = nullptr;
    ASSERT_EQ(services().getBlockNameFromDrawingFileName(result, u"C:\\work\\plan.zsf"), Tarn::eOk);
    EXPECT_EQ(taken(result), u"plan");
    // An extension that does not belong to a drawing stays part of the block name.
    ASSERT_EQ(services().getBlockNameFromDrawingFileName(result, u"/work/plan.dat"), Tarn::eOk);
    EXPECT_EQ(taken(result), u"plan.dat");
    ASSERT_EQ(services().makeDrawingFileName(result, u"plan"), Tarn::eOk);
    EXPECT_EQ(taken(result), u"plan.zsf");
    // A known extension is kept as written, in whatever case, and no second one is added.
    ASSERT_EQ(services().makeDrawingFileName(result, u"plan.ZTX"), Tarn::eOk);
    EXPECT_EQ(taken(result), u"plan.ZTX");
    // The asterisk stands for any extension, but just the last one goes: b.c.d becomes b.c.
    ASSERT_EQ(services().getBaseNameFromFileName(result, u"a/b.c.d", u"*"), Tarn::eOk);
    EXPECT_EQ(taken(result), u"b.c");

    // Allocated with new[] because taken() frees it with delete[].
    char16_t* name = new char16_t[8]{u' ', u'a', u'b', u' ', 0};
    ASSERT_EQ(services().trimSymbolName(name, false), Tarn::eOk);
    EXPECT_EQ(taken(name), u"ab");
}

TEST(SymbolUtilities, AnonymousNames)
{
    std::int32_t position = 0;
    char16_t letter = 0;
    std::int32_t number = -1;
    bool dependent = false;
    ASSERT_TRUE(KoDbSymbolUtilities::getAnonymousNameInfo(position, letter, number, dependent, u"*U12"));
    EXPECT_EQ(letter, u'U');
    EXPECT_EQ(number, 12);
    // The position is where the digits start: the asterisk is at 0, the letter at 1 and the 1 of
    // 12 at 2. In "*D|ref7" the digit is at 6.
    EXPECT_EQ(position, 2);
    EXPECT_FALSE(dependent);
    ASSERT_TRUE(KoDbSymbolUtilities::getAnonymousNameInfo(position, letter, number, dependent, u"*D|ref7"));
    EXPECT_TRUE(dependent);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(position, 6);
    // The digits must run to the end of the name, and the asterisk must lead it.
    EXPECT_FALSE(KoDbSymbolUtilities::getAnonymousNameInfo(position, letter, number, dependent, u"*U1x"));
    EXPECT_FALSE(KoDbSymbolUtilities::getAnonymousNameInfo(position, letter, number, dependent, u"U1"));

    std::int32_t layout = 0;
    std::int32_t length = 0;
    // The kinds seen here are 0 for another name with an asterisk, 1 for an ordinary name, 2 for
    // model space, 3 for paper space and 4 for paper space with a number, which then arrives in
    // layout.
    EXPECT_EQ(KoDbSymbolUtilities::spaceNameKind(u"*Model_Space", layout, length), 2);
    EXPECT_EQ(KoDbSymbolUtilities::spaceNameKind(u"*Paper_Space", layout, length), 3);
    EXPECT_EQ(KoDbSymbolUtilities::spaceNameKind(u"*Paper_Space4", layout, length), 4);
    EXPECT_EQ(layout, 4);
    EXPECT_EQ(KoDbSymbolUtilities::spaceNameKind(u"*Mine", layout, length), 0);
    EXPECT_EQ(KoDbSymbolUtilities::spaceNameKind(u"Wall", layout, length), 1);
}

TEST(SymbolUtilities, RecordsByNameAreErasedWhenTheTableRefusesThem)
{
    kodb::test::TestHost host;
    KoDbDatabase database(true, true);
    EXPECT_EQ(services().layerZeroId(&database), database.layerZero());
    EXPECT_FALSE(services().regAppTarnId(&database).isNull());
    EXPECT_FALSE(services().textStyleStandardId(&database).isNull());
    // Asking for a layer that a new database lacks gives a null id and does not create it.
    EXPECT_TRUE(services().layerDefpointsId(&database).isNull());

    KoDbObjectId id;
    ASSERT_EQ(services().createLayerTableRecord(id, u"Walls", &database), Tarn::eOk);
    EXPECT_FALSE(id.isNull());
    KoDbObjectId again;
    // Names clash regardless of case. The id stays null, so the caller never sees the record that
    // the table refused.
    EXPECT_EQ(services().createLayerTableRecord(again, u"walls", &database), Tarn::eDuplicateRecordName);
    EXPECT_TRUE(again.isNull());
    // A missing name and a missing database are told apart by their status.
    EXPECT_EQ(services().createViewTableRecord(again, nullptr, &database), Tarn::eInvalidInput);
    EXPECT_EQ(services().createViewTableRecord(again, u"Plan", nullptr), Tarn::eNullObjectPointer);
    ASSERT_EQ(services().createViewportTableRecord(again, u"*Active", &database), Tarn::eOk);
    EXPECT_EQ(services().isExtendedNamesEnabled(&database), true);
}
