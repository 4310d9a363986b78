#include "parametric/dynblocks/door_drawing.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace kodb::test;

TEST(DoorExample, SettingTheWidthStretchesTheReferencesOwnCopy)
{
    DoorDrawing door;
    KoDbDynBlockReference dynamic(door.reference);
    ASSERT_TRUE(dynamic.isDynamicBlock());
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    int width = -1;
    for (int i = 0; i < properties.length(); ++i) {
        if (properties[i].propertyName() == u"Distance")
            width = i;
    }
    ASSERT_GE(width, 0);
    EXPECT_DOUBLE_EQ(properties[width].value().real(), 10.0);
    ASSERT_EQ(properties[width].setValue(KoDbEvalVariant(15.0)), Tarn::eOk);
    EXPECT_DOUBLE_EQ(properties[width].value().real(), 15.0);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 15.0);

    // Reset, the reference shows its definition again.
    ASSERT_EQ(dynamic.resetBlock(), Tarn::eOk);
    EXPECT_DOUBLE_EQ(door.shownWidth(), 10.0);
    EXPECT_DOUBLE_EQ(propertyValue(door.reference, u"Distance").real(), 10.0);
}

TEST(DoorExample, AChangedDoorIsSavedAndReadBackInBothFormats)
{
    kodb::test::TempFolder folder;
    // The drawing file of 2007 and the current one, and the exchange file.
    for (const int version : {25, 27, 0}) {
        SCOPED_TRACE(version);
        const bool exchange = version == 0;
        const std::u16string name = folder.path(exchange ? "door.ztx" : "door.zsf").u16string();
        {
            DoorDrawing door;
            ASSERT_EQ(setProperty(door.reference, u"Distance", KoDbEvalVariant(17.0)), Tarn::eOk);
            ASSERT_DOUBLE_EQ(door.shownWidth(), 17.0);
            ASSERT_EQ(exchange ? door.database.ztxOut(name.c_str(), 16)
                               : door.database.saveAs(name.c_str(), true, static_cast<KoDb::KoDbZsfVersion>(version)),
                      Tarn::eOk);
        }
        kodb::test::TestHost host;
        KoDbDatabase read(false, true);
        ASSERT_EQ(exchange ? read.ztxIn(name.c_str()) : read.readZsfFile(name.c_str(), KoDbDatabase::kOpenReadShareAll),
                  Tarn::eOk);
        host.setWorkingDatabase(&read);
        const KoDbObjectId reference = firstReference(read);
        ASSERT_FALSE(reference.isNull());
        EXPECT_DOUBLE_EQ(shownWidth(reference), 17.0);
        EXPECT_DOUBLE_EQ(propertyValue(reference, u"Distance").real(), 17.0);
        // The read drawing goes on being edited through the same properties.
        ASSERT_EQ(setProperty(reference, u"Distance", KoDbEvalVariant(12.0)), Tarn::eOk);
        EXPECT_DOUBLE_EQ(shownWidth(reference), 12.0);
        host.setWorkingDatabase(nullptr);
    }
}

} // namespace
