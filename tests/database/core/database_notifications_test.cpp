/*
 * Records what a drawing's reactors hear when an object is closed after a change. The fixture
 * attaches one Hearer to each route of notification, and all of them write into one list of
 * strings. heardOf empties that list, opens an object, applies a change, closes it and returns
 * what arrived. Comparing whole lists shows a wrong order and an unexpected call as well as a
 * missing one. A last test, outside the fixture, covers the destination database of an id mapping.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/curves/line.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/views/view_table.h>

#include "database/core/database_imp.h"
#include "support/drawing_helpers.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The drawing's reactors hear each closed change of an object: an erase or unerase as such, anything else as a
// modification; the reactor list first, then the internal slots, then the view reactors for named views.

namespace {

// Keeps a reference to a list shared with the other hearers, so the order of the entries is the
// order of the calls across all of them. The list must outlive the hearer.
class Hearer : public KoDbDatabaseReactor
{
public:
    Hearer(std::vector<std::string>& heard, std::string name) : mHeard(heard), mName(std::move(name)) {}
    void objectModified(const KoDbDatabase*, const KoDbObject*) override { mHeard.push_back(mName + " modified"); }
    void objectErased(const KoDbDatabase*, const KoDbObject*, bool erased) override
    {
        mHeard.push_back(mName + (erased ? " erased" : " unerased"));
    }

private:
    std::vector<std::string>& mHeard;
    std::string mName;
};

class DatabaseNotifications : public ::testing::Test
{
protected:
    DatabaseNotifications()
    {
        KoDbImpDatabase* imp = KoDbImpDatabase::of(&drawing);
        drawing.addReactor(&listed);
        // The kind picks the group of slots and the number a place in it. The two groups are
        // separate: this slot stays silent on an erase, and the one in the erased group stays
        // silent on a modification.
        imp->internalReactor(KoDbImpDatabase::InternalReactors::kModified, 3) = &modifiedSlot;
        imp->internalReactor(KoDbImpDatabase::InternalReactors::kErased, 5) = &erasedSlot;
        EXPECT_TRUE(kodbAddViewReactor(&drawing, &view));
    }
    // The hearers are declared after the drawing and so are destroyed before it. Without detaching
    // them here, the drawing would go while still holding pointers to dead reactors.
    ~DatabaseNotifications() override
    {
        KoDbImpDatabase* imp = KoDbImpDatabase::of(&drawing);
        imp->internalReactor(KoDbImpDatabase::InternalReactors::kModified, 3) = nullptr;
        imp->internalReactor(KoDbImpDatabase::InternalReactors::kErased, 5) = nullptr;
        (void)kodbRemoveViewReactor(&drawing, &view);
        drawing.removeReactor(&listed);
    }

    /// Opens the object for write, lets the change run and closes it; answers what the reactors heard.
    template <class T, class Change>
    std::vector<std::string> heardOf(KoDbObjectId id, Change change)
    {
        // Drops what was heard outside this call, such as the notifications from adding the object
        // to the drawing.
        heard.clear();
        {
            // The last argument admits erased objects, without which an erased line could not be
            // opened to unerase it. The inner block matters too: the pointer closes the object at
            // its end, and the notifications must have arrived before the list is returned.
            KoDbObjectPointer<T> object(id, KoDb::kForWrite, true);
            EXPECT_EQ(object.status(), Tarn::eOk);
            change(*object);
        }
        return heard;
    }

    // The order of these members counts: the host comes before the drawing that needs it, and the
    // list before the hearers that are bound to it.
    kodb::test::TestHost host;
    KoDbDatabase drawing;
    std::vector<std::string> heard;
    Hearer listed{heard, "list"};
    Hearer modifiedSlot{heard, "modified slot"};
    Hearer erasedSlot{heard, "erased slot"};
    Hearer view{heard, "view"};
};

using Strings = std::vector<std::string>;

TEST_F(DatabaseNotifications, APlainEraseAndUneraseReachTheDrawingsReactors)
{
    const KoDbObjectId line = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {1, 0, 0}));
    // An erase of an entity without reactors of its own takes the short way through the close.
    EXPECT_EQ(heardOf<KoDbLine>(line, [](KoDbLine& l) { ASSERT_EQ(l.erase(), Tarn::eOk); }),
              (Strings{"list erased", "erased slot erased"}));
    EXPECT_EQ(heardOf<KoDbLine>(line, [](KoDbLine& l) { ASSERT_EQ(l.erase(false), Tarn::eOk); }),
              (Strings{"list unerased", "erased slot unerased"}));
    EXPECT_EQ(heardOf<KoDbLine>(line,
                                [](KoDbLine& l) {
                                    ASSERT_EQ(l.setStartPoint({2, 2, 0}), Tarn::eOk);
                                }),
              (Strings{"list modified", "modified slot modified"}));
    // Opened for write and closed unchanged: nothing to hear.
    EXPECT_EQ(heardOf<KoDbLine>(line, [](KoDbLine&) {}), Strings{});
}

TEST_F(DatabaseNotifications, OnlyANamedViewReachesTheViewReactors)
{
    KoDbObjectId named;
    {
        // The block closes the table again before the record is changed through heardOf.
        KoDbObjectPointer<KoDbViewTable> views(drawing.viewTableId(), KoDb::kForWrite);
        ASSERT_EQ(views.status(), Tarn::eOk);
        named = kodb::test::addNamedRecord<KoDbViewTableRecord>(*views, u"Front");
    }
    KoDbObjectId layer;
    {
        KoDbObjectPointer<KoDbLayerTable> layers(drawing.layerTableId(), KoDb::kForWrite);
        ASSERT_EQ(layers.status(), Tarn::eOk);
        layer = kodb::test::addNamedRecord<KoDbLayerTableRecord>(*layers, u"Walls");
    }
    EXPECT_EQ(heardOf<KoDbViewTableRecord>(named, [](KoDbViewTableRecord& v) { ASSERT_EQ(v.erase(), Tarn::eOk); }),
              (Strings{"list erased", "erased slot erased", "view erased"}));
    // The view is still erased at this point. Changing its height is heard as a modification all
    // the same, because what counts is the change made in this open and not the state of the
    // object.
    EXPECT_EQ(heardOf<KoDbViewTableRecord>(named, [](KoDbViewTableRecord& v) { v.setHeight(3.0); }),
              (Strings{"list modified", "modified slot modified", "view modified"}));
    // The layer is the counterpart to the view above: the same erase of a named table record, but
    // without the view reactor.
    EXPECT_EQ(heardOf<KoDbLayerTableRecord>(layer, [](KoDbLayerTableRecord& l) { ASSERT_EQ(l.erase(), Tarn::eOk); }),
              (Strings{"list erased", "erased slot erased"}));
}

TEST_F(DatabaseNotifications, NoReactorHearsOfAnEraseDuringADeepClone)
{
    const KoDbObjectId line = kodb::test::appendToBlock(drawing.currentSpaceId(), new KoDbLine({0, 0, 0}, {1, 0, 0}));
    KoDbImpDatabase::of(&drawing)->setInDeepClone(true);
    // Only the notification is held back. The erase itself takes effect, which is why the line can
    // be unerased, and heard, once the flag is off.
    EXPECT_EQ(heardOf<KoDbLine>(line, [](KoDbLine& l) { ASSERT_EQ(l.erase(), Tarn::eOk); }), Strings{});
    KoDbImpDatabase::of(&drawing)->setInDeepClone(false);
    EXPECT_EQ(heardOf<KoDbLine>(line, [](KoDbLine& l) { ASSERT_EQ(l.erase(false), Tarn::eOk); }),
              (Strings{"list unerased", "erased slot unerased"}));
}

TEST(IdMappingDestination, IsTakenOnceAndKeptAgainstAnother)
{
    kodb::test::TestHost host;
    KoDbDatabase first, second;
    KoDbIdMapping map;
    EXPECT_EQ(map.setDestDb(&first), Tarn::eOk);
    EXPECT_EQ(map.setDestDb(&first), Tarn::eOk);
    // Naming the same database again is accepted, but a different one is refused and leaves the
    // first in place.
    EXPECT_EQ(map.setDestDb(&second), Tarn::eWrongDatabase);
    KoDbDatabase* kept = nullptr;
    ASSERT_EQ(map.destDb(kept), Tarn::eOk);
    EXPECT_EQ(kept, &first);
}

} // namespace
