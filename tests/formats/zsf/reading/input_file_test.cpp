#include <kodb/formats/zsf/file_handle.h>
#include <kodb/runtime/host/internal_services.h>

#include "formats/zsf/drawing_fixture.h"

using namespace zsftest;

// A drawing read from a file keeps the file as its input, which can be let go without closing it and given back.
TEST(ZsfInputFile, IsKeptLetGoAndGivenBack)
{
    Folder folder;
    kodb::test::TestHost host;
    const std::u16string name = folder.file("input.zsf");
    {
        KoDbDatabase source(true, true);
        ASSERT_EQ(source.saveAs(name.c_str()), Tarn::eOk);
    }
    KoDbDatabase database(false, true);
    ASSERT_EQ(database.readZsfFile(name.c_str()), Tarn::eOk);
    KoDbImpDatabase* imp = KoDbImpDatabase::of(&database);
    KoZsfFileHandle* file = imp->inputFiler();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->database(), &database);
    EXPECT_FALSE(imp->databaseReflectsFile(name.c_str())) << "the question needs the host's internal services";

    struct Services : TarnInternalServices
    {
    } services;
    host.setInternalServices(&services);
    EXPECT_TRUE(imp->databaseReflectsFile(name.c_str()));
    EXPECT_FALSE(imp->databaseReflectsFile(folder.file("other.zsf").c_str()));

    imp->detachInputFile();
    EXPECT_EQ(imp->inputFiler(), nullptr);
    EXPECT_EQ(file->database(), nullptr);
    EXPECT_EQ(imp->objectReader(), nullptr);
    EXPECT_FALSE(imp->databaseReflectsFile(name.c_str()));

    ASSERT_EQ(imp->attachInputFile(file), Tarn::eOk);
    EXPECT_EQ(imp->inputFiler(), file);
    EXPECT_EQ(file->database(), &database);
    EXPECT_NE(imp->objectReader(), nullptr);
    EXPECT_TRUE(imp->databaseReflectsFile(name.c_str()));
    host.setInternalServices(nullptr);
}
