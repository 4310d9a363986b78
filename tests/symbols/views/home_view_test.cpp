// The home view and the navigation settings of a drawing.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/database/undo/transaction_manager.h>
#include <kodb/symbols/views/home_view.h>
#include <kodb/symbols/views/view_table.h>
#include <kodb/symbols/views/viewport_table.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

namespace {

// Stores navigation settings through free functions and reads them back, some kept for the whole
// drawing and some for a single viewport. The viewport cases first look up the active viewport's
// id in the viewport table. Object pointers are confined to inner blocks on purpose, because a
// cube setter behaves differently when the viewport is closed, open for reading or open for
// writing.
struct Navigation : ::testing::Test
{
    // The host is declared before the database, so it is constructed first and destroyed last.
    kodb::test::TestHost host;
    KoDbDatabase database{true, true};
};

} // namespace

TEST_F(Navigation, ANewDrawingAnswersTheDefaults)
{
    bool compass = false;
    EXPECT_EQ(kodbGetShowCompass(&database, compass), Tarn::eOk);
    EXPECT_TRUE(compass);
    KoDbHomeView home;
    // The width makes this view differ from a default one. The lookup fails, yet the view must
    // come back equal to a default view, so a failed call resets its output.
    home.setWidth(1);
    EXPECT_EQ(kodbGetHomeView(&database, home), Tarn::eKeyNotFound);
    EXPECT_EQ(home, KoDbHomeView());
    KoGeVector3d front;
    EXPECT_EQ(kodbGetFrontDirection(&database, front), Tarn::eOk);
    EXPECT_EQ(front, KoGeVector3d(0, 1, 0));
}

TEST_F(Navigation, SettingsAreStoredAndReadBack)
{
    ASSERT_EQ(kodbSetUpDirection(&database, KoGeVector3d(0, 1, 0)), Tarn::eOk);
    KoGeVector3d up;
    ASSERT_EQ(kodbGetUpDirection(&database, up), Tarn::eOk);
    EXPECT_EQ(up, KoGeVector3d(0, 1, 0));
    ASSERT_EQ(kodbSetShowCompass(&database, false), Tarn::eOk);
    // Starting from true, the variable can become false only if the stored value is really read.
    bool compass = true;
    ASSERT_EQ(kodbGetShowCompass(&database, compass), Tarn::eOk);
    EXPECT_FALSE(compass);

    KoDbHomeView home;
    home.setEye(KoGePoint3d(1, 2, 3));
    home.setHeight(7);
    home.setPerspective(false);
    ASSERT_EQ(kodbSetHomeView(&database, home), Tarn::eOk);
    KoDbHomeView read;
    ASSERT_EQ(kodbGetHomeView(&database, read), Tarn::eOk);
    EXPECT_EQ(read, home);
    // Erasing brings back the state of a new drawing, where looking for a home view finds no key.
    ASSERT_EQ(KoDbNavGlobal::eraseHomeView(&database), Tarn::eOk);
    EXPECT_EQ(kodbGetHomeView(&database, read), Tarn::eKeyNotFound);
}

TEST_F(Navigation, AHomeViewChainOfAnotherShapeStopsAtItsFault)
{
    KoDbHomeView source;
    source.setEye(KoGePoint3d(5, 5, 5));
    resbuf* chain = nullptr;
    ASSERT_EQ(KoDbNavGlobal::getHomeViewRbChain(source, &chain), Tarn::eOk);
    EXPECT_EQ(KoDbNavGlobal::getHomeViewRbChain(source, nullptr), Tarn::eNullPtr);
    // Four steps from the head reach the fifth item, whose type is changed so that the reader
    // cannot accept it.
    chain->rbnext->rbnext->rbnext->rbnext->restype = 41; // the width
    KoDbHomeView target;
    // The eye and up direction are set to values other than the source's. Both are replaced
    // although the call fails: the items before the fault are applied and stay applied, so a
    // caller cannot count on an unchanged view after an error.
    target.setEye(KoGePoint3d());
    target.setUp(KoGeVector3d(1, 0, 0));
    EXPECT_EQ(KoDbNavGlobal::setHomeViewRbChain(target, chain), Tarn::eInvalidInput);
    EXPECT_EQ(target.eye(), KoGePoint3d(5, 5, 5));
    EXPECT_EQ(target.up(), KoGeVector3d(0, 0, 1));
    EXPECT_DOUBLE_EQ(target.width(), 100);
    (void)koutRelRb(chain);
}

TEST_F(Navigation, TheNavigationCubeLivesWithViewports)
{
    KoDbObjectId viewportId;
    {
        KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(database), KoDb::kForRead);
        ASSERT_EQ(table->getAt(kodbActiveViewportName, viewportId), Tarn::eOk);
    }
    bool perspective = true;
    ASSERT_EQ(kodbGetNavCubeProjection(viewportId, perspective), Tarn::eOk);
    EXPECT_TRUE(perspective); // no setting: the caller's value stays
    ASSERT_EQ(kodbSetNavCubeProjection(viewportId, false), Tarn::eOk);
    ASSERT_EQ(kodbGetNavCubeProjection(viewportId, perspective), Tarn::eOk);
    EXPECT_FALSE(perspective);
    ASSERT_EQ(kodbSetNavCubeProjection(viewportId, true), Tarn::eOk);
    ASSERT_EQ(kodbGetNavCubeProjection(viewportId, perspective), Tarn::eOk);
    EXPECT_TRUE(perspective);

    // While another reader holds the viewport the change goes through a transaction; one that holds it for
    // write makes the setter fail.
    {
        // The reader keeps the viewport open, so the setter cannot simply open it for writing.
        KoDbObjectPointer<KoDbViewportTableRecord> reader(viewportId, KoDb::kForRead);
        EXPECT_EQ(kodbSetNavCubeDisplay(viewportId, false), Tarn::eOk);
    }
    bool shown = true;
    ASSERT_EQ(kodbGetNavCubeDisplay(viewportId, shown), Tarn::eOk);
    EXPECT_FALSE(shown);
    {
        // The refused call must leave the stored value alone, which the read after this block
        // confirms.
        KoDbObjectPointer<KoDbViewportTableRecord> writer(viewportId, KoDb::kForWrite);
        EXPECT_NE(kodbSetNavCubeDisplay(viewportId, true), Tarn::eOk);
    }
    ASSERT_EQ(kodbGetNavCubeDisplay(viewportId, shown), Tarn::eOk);
    EXPECT_FALSE(shown);

    EXPECT_EQ(kodbSetNavCubeProjection(KoDbObjectId(), true), Tarn::eInvalidObjectId);
    // This id is valid but belongs to a view table instead of a viewport, so the status differs
    // from that of a null id.
    KoDbObjectId tableId = KoDbViewTable::tableIdIn(database);
    EXPECT_EQ(kodbSetNavCubeProjection(tableId, true), Tarn::eInvalidInput);
}

namespace {

/// Sets the navigation cube's display of a viewport while it hears that a transaction is about to end.
class CubeSetterOnNotice : public KoTransactionReactor
{
public:
    explicit CubeSetterOnNotice(KoDbObjectId viewport) : mViewport(viewport) {}
    void transactionAboutToEnd(std::int32_t&, KoDbTransactionManager*) override
    {
        status = kodbSetNavCubeDisplay(mViewport, false);
    }
    // It starts as eOk, so the error expected later also proves that the notice arrived and the
    // setter ran. The callback returns nothing, which is why the result is kept here.
    Tarn::ErrorStatus status = Tarn::eOk;

private:
    KoDbObjectId mViewport;
};

} // namespace

// A viewport that another reader holds takes the setting through a transaction of its own; while a transaction
// ends none can start, and the setter fails without putting its change into the transaction that is ending.
TEST_F(Navigation, ACubeSettingAskedForWhileATransactionEndsIsRefused)
{
    KoDbObjectId viewportId;
    {
        KoDbObjectPointer<KoDbViewportTable> table(KoDbViewportTable::tableIdIn(database), KoDb::kForRead);
        ASSERT_EQ(table->getAt(kodbActiveViewportName, viewportId), Tarn::eOk);
    }
    KoDbTransactionManager* manager = database.transactionManager();
    ASSERT_NE(manager, nullptr);
    // The manager is given only a pointer to this reactor, so the reactor lives outside the block
    // and is removed before the block ends.
    CubeSetterOnNotice setter(viewportId);
    {
        // Keeping the viewport open for reading forces the setter to take the transaction route;
        // without a reader the refusal would not be put to the test.
        KoDbObjectPointer<KoDbViewportTableRecord> reader(viewportId, KoDb::kForRead);
        ASSERT_NE(manager->startTransaction(), nullptr);
        manager->addReactor(&setter);
        EXPECT_EQ(manager->endTransaction(), Tarn::eOk);
        manager->removeReactor(&setter);
    }
    EXPECT_EQ(setter.status, Tarn::eInProcessOfCommitting);
    EXPECT_EQ(manager->numActiveTransactions(), 0);
    // Reading a viewport without a setting leaves the caller's value as it was, so true here means
    // that no false was stored.
    bool shown = true;
    ASSERT_EQ(kodbGetNavCubeDisplay(viewportId, shown), Tarn::eOk);
    EXPECT_TRUE(shown);
}
