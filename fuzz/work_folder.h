#pragma once

// The folder in which a fuzz target keeps its files: one for each process, in the temporary folder, made on first
// use and removed with all that it holds when the process ends, so that fuzz runs and replays do not fill the disk.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kodbfuzz {

class WorkFolder
{
public:
    /// Makes the folder; the settings of the library are kept there too, so that a fuzz run never sees the user's.
    WorkFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "kodb-fuzz-XXXXXX").string();
        if (!mkdtemp(name.data()))
            std::abort();
        setenv("KODB_CONFIG_HOME", name.c_str(), 1);
        mPath = name;
    }
    ~WorkFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

/// The folder of this process.
inline const std::filesystem::path& workFolder()
{
    static const WorkFolder folder;
    return folder.path();
}

} // namespace kodbfuzz
