#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/formats/ztx/ztx_file.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "formats/zsf/drawing_fixture.h"

// The exchange file writes the text styles before the registered applications, and the annotative text style's
// extended data name its application: the reader must know the applications first.
TEST(ZtxApplications, ANewDrawingsAnnotativeStylesComeBackAnnotative)
{
    kodb::test::TestHost host;
    zsftest::Folder folder;
    const std::u16string name = folder.file("new.ztx");
    {
        KoDbDatabase made(true, true);
        ASSERT_EQ(made.ztxOut(name.c_str()), Tarn::eOk);
    }
    {
        KoDbDatabase read(false, true);
        ASSERT_EQ(read.ztxIn(name.c_str()), Tarn::eOk) << kodb::test::narrow(kodbLastZtxReadMessage());
        KoDbObject* table = nullptr;
        ASSERT_EQ(kodbOpenKoDbObject(table, read.textStyleTableId(), KoDb::kForRead), Tarn::eOk);
        KoDbObjectId annotative, standard;
        EXPECT_EQ(KoDbTextStyleTable::cast(table)->getAt(u"Annotative", annotative), Tarn::eOk);
        EXPECT_EQ(KoDbTextStyleTable::cast(table)->getAt(u"Standard", standard), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
        for (const auto& [id, expected] : {std::pair{annotative, true}, std::pair{standard, false}}) {
            KoDbObject* style = nullptr;
            ASSERT_EQ(kodbOpenKoDbObject(style, id, KoDb::kForRead), Tarn::eOk);
            const KoDbAnnotativeObjectPE* extension = KoDbAnnotativeObjectPE::of(style);
            ASSERT_NE(extension, nullptr);
            EXPECT_EQ(extension->annotative(style), expected);
            EXPECT_EQ(style->close(), Tarn::eOk);
        }
        ASSERT_EQ(kodbOpenKoDbObject(table, read.regAppTableId(), KoDb::kForRead), Tarn::eOk);
        KoDbObjectId application;
        EXPECT_EQ(KoDbRegAppTable::cast(table)->getAt(u"TarnAnnotative", application), Tarn::eOk);
        EXPECT_EQ(table->close(), Tarn::eOk);
    }
}
