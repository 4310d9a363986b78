#pragma once

#include "support/test_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace kodb::test {

/// A fresh folder of the test's own under the temporary folder, removed with everything in it at the end.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kodb-test-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            mPath = pattern;
        else
            ADD_FAILURE() << "no temporary folder could be made from " << pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The real path of a name inside the folder.
    std::filesystem::path path(const std::string& name) const { return mPath / name; }
    /// The same as the text that the library takes.
    std::u16string file(const std::string& name) const { return widen(path(name).string()); }
    /// Writes the bytes as a file of that name and answers its path text.
    std::u16string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
        out << bytes;
        return file(name);
    }

private:
    std::filesystem::path mPath;
};

/// Every byte of a file; none for a file that cannot be read.
inline std::vector<std::uint8_t> bytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/// Writes the bytes as the whole file.
inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kodb::test
