#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

/// Points the settings store at a folder of this run's own, so that no test sees or changes the user's, and makes
/// the temporary folder one of this run's own too, so that test programs running side by side never share the
/// files they write there.
class PrivateSettings : public testing::Environment
{
public:
    void SetUp() override
    {
        mFolder = (std::filesystem::temp_directory_path() / "kodb-settings-XXXXXX").string();
        ASSERT_NE(mkdtemp(mFolder.data()), nullptr);
        setenv("KODB_CONFIG_HOME", mFolder.c_str(), 1);
        const std::filesystem::path temporary = std::filesystem::path(mFolder) / "tmp";
        std::filesystem::create_directory(temporary);
        setenv("TMPDIR", temporary.c_str(), 1);
    }

    void TearDown() override { std::filesystem::remove_all(mFolder); }

private:
    std::string mFolder;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new PrivateSettings);
    return RUN_ALL_TESTS();
}
