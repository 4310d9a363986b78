#pragma once

#include <kodb/platform/files/path.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// A fresh folder for one test, removed with everything in it when the test ends.
class ScratchFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kodb-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mRoot = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::permissions(mRoot, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(mRoot, ignored);
    }

    /// The path text of a name inside the folder.
    std::u16string at(std::u16string_view name) const
    {
        return kodb::platform::joinPath(std::filesystem::path(mRoot).u16string(), name);
    }
    std::filesystem::path real(const char* name) const { return std::filesystem::path(mRoot) / name; }

    std::string mRoot;
};
