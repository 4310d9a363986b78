#include <kodb/formats/zsf/save.h>
#include <kodb/platform/system/machine.h>

#include "support/temp_folder.h"
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// Each name is new and its file made, in the folder asked for or else the host's temporary folder; a folder whose
// files cannot be named within the room, or that does not exist, gives a failure and an empty result.
TEST(ZsfSaveHelpers, TemporaryFileNamesAreNewFilesInTheirFolder)
{
    kodb::test::TestHost host;
    kodb::test::TempFolder folder;
    const std::u16string here = folder.file("");
    char16_t first[kZsfTempFileNameRoom];
    char16_t second[kZsfTempFileNameRoom];
    ASSERT_EQ(getZSFTempFileName(u"sav", here.c_str(), first), Tarn::eOk);
    ASSERT_EQ(getZSFTempFileName(u"sav", here.c_str(), second), Tarn::eOk);
    EXPECT_NE(std::u16string(first), std::u16string(second));
    const std::filesystem::path made(kodb::test::narrow(first));
    EXPECT_TRUE(std::filesystem::exists(made));
    EXPECT_EQ(made.parent_path(), folder.path("x").parent_path());
    EXPECT_EQ(made.filename().string().rfind("sav", 0), 0u);

    char16_t temporary[kZsfTempFileNameRoom];
    ASSERT_EQ(getZSFTempFileName(u"atmp", nullptr, temporary), Tarn::eOk);
    char16_t hostFolder[kZsfTempFileNameRoom] = {};
    (void)host.getTempPath(kZsfTempFileNameRoom, hostFolder);
    EXPECT_EQ(std::u16string(temporary).rfind(hostFolder, 0), 0u);
    std::filesystem::remove(std::filesystem::path(kodb::test::narrow(temporary)));

    char16_t refused[kZsfTempFileNameRoom] = {u'x', 0};
    const std::u16string deep = here + std::u16string(kZsfTempFileNameRoom, u'd');
    EXPECT_NE(getZSFTempFileName(u"sav", deep.c_str(), refused), Tarn::eOk);
    EXPECT_EQ(refused[0], 0);
}

TEST(ZsfSaveHelpers, TheUserNameIsAskedOnceAndKept)
{
    const char16_t* name = ShareDB::getCachedUserName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::u16string(name), kodb::platform::userName().substr(0, 256));
    EXPECT_EQ(ShareDB::getCachedUserName(), name);
}
