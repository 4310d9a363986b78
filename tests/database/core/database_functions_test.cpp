#include "support/test_host.h"

#include "database/core/database_imp.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/database_functions.h>
#include <kodb/database/core/globals.h>

#include <gtest/gtest.h>

namespace {

using kodb::test::TestHost;

TEST(DatabaseFunctions, RefuseANullDatabase)
{
    TestHost host;
    bool flag = true;
    EXPECT_EQ(kodbGetExtnames(flag, nullptr), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetExtnames(nullptr, true), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetPlotStyleMode(nullptr, true), Tarn::eInvalidInput);
    EXPECT_FALSE(kodbSetDrawInGhostColor(nullptr, true));
    EXPECT_FALSE(kodbSetDbNotificationSuppression(nullptr, true));
    EXPECT_EQ(kodbSetThumbnailBitmaps(nullptr, nullptr, nullptr), Tarn::eInvalidInput);
}

TEST(DatabaseFunctions, ReadAndSetTheDatabasesSwitches)
{
    TestHost host;
    KoDbDatabase database(false, true);
    bool flag = false;
    ASSERT_EQ(kodbGetExtnames(flag, &database), Tarn::eOk);
    EXPECT_TRUE(flag);
    ASSERT_EQ(kodbSetExtnames(&database, false), Tarn::eOk);
    ASSERT_EQ(kodbGetExtnames(flag, &database), Tarn::eOk);
    EXPECT_FALSE(flag);
    ASSERT_EQ(kodbSetPlotStyleMode(&database, false), Tarn::eOk);
    EXPECT_FALSE(database.plotStyleMode());

    EXPECT_FALSE(kodbSetDbNotificationSuppression(&database, true));
    EXPECT_TRUE(database.imp()->notificationsDisabled());
    EXPECT_TRUE(kodbSetDbNotificationSuppression(&database, false));
    EXPECT_FALSE(database.imp()->notificationsDisabled());

    // A second preview needs a first.
    const unsigned char bitmap[40] = {};
    EXPECT_EQ(kodbSetThumbnailBitmaps(&database, nullptr, bitmap), Tarn::eInvalidInput);
    EXPECT_EQ(kodbSetThumbnailBitmaps(&database, nullptr, nullptr), Tarn::eOk);
}

TEST(DatabaseFunctions, ModificationFlagsAndGhostColourLiveInTheDocumentGlobals)
{
    TestHost host;
    KoDbGlobals document;
    host.setWorkingGlobals(&document);
    KoDbDatabase database(false, true);
    EXPECT_EQ(kodbSetDbmod(&database, 5), 0);
    EXPECT_EQ(kodbGetDbmod(&database), 5);
    EXPECT_EQ(kodbGetDbmod(nullptr), 5); // the working globals, which the database was made under
    EXPECT_EQ(kodbSetDbmod(nullptr, 1), 5);
    EXPECT_EQ(document.dbmod(), 1);
    EXPECT_FALSE(kodbSetDrawInGhostColor(&database, true));
    EXPECT_TRUE(kodbSetDrawInGhostColor(&database, false));
    EXPECT_FALSE(document.drawsInGhostColor());
    host.setWorkingGlobals(nullptr);
}

} // namespace

#include "database/proxies/class_map.h"

#include <kodb/database/objects/object.h>

namespace {

class Custom : public KoDbObject
{};

TEST(DatabaseFunctions, CustomObjectsAreThoseOfClassesTheDrawingNumbers)
{
    TestHost host;
    KoDbDatabase database(false, true);
    EXPECT_FALSE(kodbIsCustomObject(KoDbObjectId::kNull));
    auto* object = new Custom;
    KoDbObjectId id;
    ASSERT_EQ(database.addKoDbObject(id, object), Tarn::eOk);
    EXPECT_EQ(object->close(), Tarn::eOk);
    EXPECT_FALSE(kodbIsCustomObject(id));
    ASSERT_EQ(kodb::classMapOf(database).registerFileClass(KoRxClassDictionary::kFirstCustomNumber, u"KoDbObject",
                                                           u"CUSTOM", u"Tests", false, false, 0),
              Tarn::eOk);
    EXPECT_TRUE(kodbIsCustomObject(id));
}

} // namespace
