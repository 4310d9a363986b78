/*
 * Loads a small test module by name and by path, calls its entry and checks which error each
 * failing lookup gives. KODB_TEST_MODULE is the module's path, in the same folder as the library,
 * where bare names are found. Loaded modules belong to the whole process: the process-wide lookup
 * test first expects the entry to be absent, so the other tests must leave no module loaded.
 */
#include <kodb/platform/files/path.h>
#include <kodb/platform/modules/module.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace kodb::platform;

namespace {

using Answer = int (*)();

// Gives -1 for a missing entry, so a failed lookup shows up as a mismatch with 42 instead of a
// call through null.
int callAnswer(const Module& module)
{
    auto answer = reinterpret_cast<Answer>(module.entry("kodbTestModuleAnswer"));
    return answer ? answer() : -1;
}

TEST(ModuleTest, ADllNameFindsTheModuleBesideTheLibrary)
{
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(libraryPath())));
    EXPECT_EQ(std::filesystem::path(KODB_TEST_MODULE).parent_path(), std::filesystem::path(libraryFolder()));
    Module module;
    // The file is also loaded below as kodb_test_module.so, so this name matches only if both its
    // case and its extension are adapted.
    ASSERT_EQ(module.load(u"KODB_TEST_MODULE.DLL"), SystemError::success)
        << std::filesystem::path(Module::lastErrorText());
    EXPECT_EQ(callAnswer(module), 42);
    EXPECT_EQ(std::filesystem::path(module.path()), std::filesystem::path(KODB_TEST_MODULE));
    EXPECT_EQ(modulePathOf(module.entry("kodbTestModuleAnswer")), module.path());

    SystemError error = SystemError::success;
    EXPECT_EQ(module.entry("noSuchEntry", &error), nullptr);
    EXPECT_EQ(error, SystemError::procedureNotFound);
    EXPECT_EQ(module.unload(), SystemError::success);
    // The same name was found before unloading; the error now tells an empty module from a missing
    // entry.
    EXPECT_EQ(module.entry("kodbTestModuleAnswer", &error), nullptr);
    EXPECT_EQ(error, SystemError::invalidHandle);
}

TEST(ModuleTest, PathsAndMissingModules)
{
    Module module;
    ASSERT_EQ(module.load(std::filesystem::path(KODB_TEST_MODULE).u16string()), SystemError::success);
    Module moved = std::move(module);
    // The object moved from must be empty yet usable, since the loads below go through it again.
    EXPECT_FALSE(module.isLoaded());
    EXPECT_EQ(callAnswer(moved), 42);

    EXPECT_EQ(module.load(u"kodb_no_such_module.dll"), SystemError::moduleNotFound);
    EXPECT_FALSE(Module::lastErrorText().empty());
    EXPECT_EQ(module.load(u"/no/such/folder/module.so"), SystemError::moduleNotFound);
    EXPECT_EQ(module.load(u""), SystemError::invalidParameter);
}

TEST(ModuleTest, TheCurrentFolderIsNeverSearched)
{
    // The current folder is shared by the whole process, so it is put back before the scratch
    // folder is removed.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::string folder = (std::filesystem::temp_directory_path() / "kodb-modules-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::filesystem::copy_file(KODB_TEST_MODULE, std::filesystem::path(folder) / "planted.so");
    std::filesystem::copy_file(KODB_TEST_MODULE, std::filesystem::path(folder) / "broken.so");
    // Cut to 100 bytes, the file is still found but cannot be loaded, which separates
    // badModuleFormat from moduleNotFound.
    std::filesystem::resize_file(std::filesystem::path(folder) / "broken.so", 100);
    std::filesystem::current_path(folder);
    Module module;
    EXPECT_EQ(module.load(u"planted.dll"), SystemError::moduleNotFound);
    EXPECT_EQ(module.load(u"planted.so"), SystemError::moduleNotFound);
    EXPECT_EQ(module.load(u"./planted.so"), SystemError::success) << "a path is taken as it is given";
    EXPECT_EQ(module.load(u"./broken.so"), SystemError::badModuleFormat);
    std::filesystem::current_path(saved);
    std::filesystem::remove_all(folder);
}

TEST(ModuleTest, TheProgramKnowsItsOwnFile)
{
    const std::filesystem::path program(executablePath());
    EXPECT_TRUE(program.is_absolute());
    EXPECT_EQ(program.filename(), "test_platform_modules");
}

TEST(ModuleTest, EntriesAreFoundInEveryLoadedModule)
{
    EXPECT_EQ(findEntryInProcess("kodbTestModuleAnswer"), nullptr);
    Module module;
    ASSERT_EQ(module.load(u"kodb_test_module.so"), SystemError::success);
    EXPECT_EQ(findEntryInProcess("kodbTestModuleAnswer"), module.entry("kodbTestModuleAnswer"));
    EXPECT_NE(findEntryInProcess("strlen"), nullptr) << "a module that the program was linked with";
    EXPECT_EQ(findEntryInProcess("kodbNoSuchEntryAnywhere"), nullptr);
}

TEST(SystemErrorTextTest, NamedErrorsHaveTexts)
{
    EXPECT_NE(std::u16string_view(systemErrorText(SystemError::sharingViolation)), u"");
    // A code without a text must give an empty string, not null, from which a view cannot be
    // built.
    EXPECT_EQ(std::u16string_view(systemErrorText(static_cast<SystemError>(4242))), u"");
}

} // namespace
