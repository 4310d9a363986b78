// The listing of the classification properties set for an object.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/objects/classification/categories.h>
#include <kodb/objects/classification/classification_data.h>
#include <kodb/objects/classification/classification_storage.h>
#include <kodb/tables/data/data_table.h>

#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Oc = KoDbOcImpDefaultStorageUtil;

namespace {

struct Listed
{
    std::u16string classDictionary, table, category, property;
    std::int16_t code;
    bool readOnly;
    // Compares every member, so one comparison of two vectors checks the content of the rows as
    // well as their order.
    bool operator==(const Listed&) const = default;
};

// Holds the parallel arrays that getPropertyInfo fills: the entries at one index describe one
// property. The names are buffers that the caller has to free, which the destructor does, also
// when a check ends the test early.
struct Listing
{
    KoArray<char16_t*> classDictionaries, tables, categories, properties;
    KoArray<std::int16_t> codes;
    KoArray<bool> readOnly;

    ~Listing()
    {
        for (KoArray<char16_t*>* names : {&classDictionaries, &tables, &categories, &properties})
            for (char16_t* name : *names)
                koutDelBuffer(reinterpret_cast<void*&>(name));
    }
    Tarn::ErrorStatus of(KoDbObjectId id)
    {
        return Oc::getPropertyInfo(id, classDictionaries, tables, categories, properties, codes, readOnly);
    }
    std::vector<Listed> rows() const
    {
        std::vector<Listed> out;
        // Counts by codes and indexes the other arrays with it, so all six must have the same
        // length when this is called.
        for (int i = 0; i < codes.length(); ++i)
            out.push_back({classDictionaries[i], tables[i], categories[i], properties[i], codes[i], readOnly[i]});
        return out;
    }
};

// The caller releases the item. One item can serve several addProperty calls before that, as the
// tests below do.
resbuf* real(double value)
{
    resbuf* item = koutNewRb(1040);
    item->resval.rreal = value;
    return item;
}

resbuf* text(const char16_t* value)
{
    resbuf* item = koutNewRb(1000);
    (void)koutNewString(value, item->resval.rstring);
    return item;
}

// Properties are added so that the order of the result tells something: Width is listed before
// Finish although its category "Size" sorts after "Look", so columns count in the order they were
// added and not by name.
TEST(ClassificationListing, ListsTheSetPropertiesInDictionaryTableAndColumnOrder)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const auto line = [&database] {
        return kodb::test::appendToBlock(database.currentSpaceId(),
                                         new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    };
    const KoDbObjectId door = line();
    const KoDbObjectId other = line();
    resbuf* width = real(0.9);
    resbuf* color = text(u"oak");
    ASSERT_EQ(Oc::addProperty(door, u"Door", u"Fire", u"Size", u"Width", true, width), Tarn::eOk);
    ASSERT_EQ(Oc::addProperty(other, u"Door", u"Fire", u"Size", u"Height", false, width), Tarn::eOk);
    ASSERT_EQ(Oc::addProperty(door, u"Door", u"Fire", u"Look", u"Finish", false, color), Tarn::eOk);
    ASSERT_EQ(Oc::addProperty(door, u"Door", u"Wood", u"Look", u"Color", false, color), Tarn::eOk);
    ASSERT_EQ(Oc::addProperty(door, u"Window", u"Glass", u"Size", u"Pane", false, width), Tarn::eOk);
    koutRelRb(width);
    koutRelRb(color);

    KoDbOcPropIterator walk(door);
    EXPECT_EQ(walk.propertyCount(), 4) << "Height is set only for the other line";
    // The walk has no current property until start is called.
    EXPECT_EQ(walk.property(), nullptr);
    walk.start();
    ASSERT_FALSE(walk.done());
    EXPECT_EQ(walk.property()->name(), u"Width");
    EXPECT_EQ(walk.propertyCount(), 4) << "counting leaves the walk where it was";
    // Steps over the Height column between the two: it is in the same table, but not set in this
    // object's row.
    walk.next();
    ASSERT_FALSE(walk.done());
    EXPECT_EQ(walk.property()->name(), u"Finish");

    Listing listing;
    ASSERT_EQ(listing.of(door), Tarn::eOk);
    EXPECT_EQ(listing.rows(), (std::vector<Listed>{
                                  {u"Door", u"Fire", u"Size", u"Width", 1040, true},
                                  {u"Door", u"Fire", u"Look", u"Finish", 1000, false},
                                  {u"Door", u"Wood", u"Look", u"Color", 1000, false},
                                  {u"Window", u"Glass", u"Size", u"Pane", 1040, false},
                              }));
}

TEST(ClassificationListing, AnObjectWithoutSetPropertiesListsNothing)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId door =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    Listing listing;
    EXPECT_EQ(listing.of(door), Tarn::eKeyNotFound) << "a drawing without schema";
    EXPECT_EQ(listing.of(KoDbObjectId()), Tarn::eInvalidInput);
    resbuf* width = real(0.9);
    ASSERT_EQ(Oc::addProperty(door, u"Door", u"Fire", u"Size", u"Width", false, width), Tarn::eOk);
    koutRelRb(width);
    // The property is removed but the object's row stays in the table, so the listing below meets
    // a row with nothing set.
    ASSERT_EQ(Oc::removeProperty(door, u"Door", u"Fire", u"Size", u"Width"), Tarn::eOk);
    // A marker to show that a failed call neither clears nor extends the caller's arrays. It makes
    // codes longer than the others, so rows() must not be called on this listing afterwards.
    listing.codes.append(7);
    EXPECT_EQ(listing.of(door), Tarn::eKeyNotFound) << "a row whose flags are all 0";
    EXPECT_EQ(listing.codes.length(), 1);
    KoDbOcPropIterator walk(door);
    walk.start();
    // With nothing set, the walk is done straight after start and gives no property, rather than
    // stopping at the empty row.
    EXPECT_TRUE(walk.done());
    EXPECT_EQ(walk.property(), nullptr);
}

// The property record of older releases takes values as a table's cells give them.
TEST(ClassificationRecords, TakeThePropertiesOfCells)
{
    kodb::test::TestHost host;
    KoDbDatabase database;
    const KoDbObjectId door =
        kodb::test::appendToBlock(database.currentSpaceId(), new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 0, 0)));
    KoDbObjectPointer<KoDbLine> line(door, KoDb::kForWrite);
    const KoDbDataCell width(0.9);
    EXPECT_EQ(Oc::addXDataProperty(nullptr, u"Door", u"Fire", u"Size", u"Width", false, width), Tarn::eInvalidInput);
    EXPECT_EQ(Oc::addXDataProperty(line.object(), u"Door", u"Fire", u"Size", u"Width", false, KoDbDataCell()),
              Tarn::eInvalidInput)
        << "an empty cell has no group";
    ASSERT_EQ(Oc::addXDataProperty(line.object(), u"Door", u"Fire", u"Size", u"Width", true, width), Tarn::eOk);
    // The same four names are refused even though the read-only flag differs; the flag is not part
    // of what identifies a property.
    EXPECT_EQ(Oc::addXDataProperty(line.object(), u"Door", u"Fire", u"Size", u"Width", false, width),
              Tarn::eDuplicateKey);
    // The same property name under another category is a separate property, and may hold text
    // where the first holds a real.
    ASSERT_EQ(Oc::addXDataProperty(line.object(), u"Door", u"Fire", u"Look", u"Width", false, KoDbDataCell(u"oak")),
              Tarn::eOk);
    resbuf* record = Oc::getXData(u"TARN_OCP", line.object());
    ASSERT_NE(record, nullptr);
    const KoDbOcDefaultStorageData tree(record);
    // The record can go before the tree is questioned, because the tree does not lean on the
    // buffers it was built from.
    koutRelRb(record);
    // Two, so the refused duplicate left nothing behind in the record.
    EXPECT_EQ(tree.propertyCount(), 2);
    EXPECT_TRUE(tree.hasProperty(u"Door", u"Fire", u"Size", u"Width"));
    EXPECT_TRUE(tree.hasProperty(u"Door", u"Fire", u"Look", u"Width"));
}

} // namespace
