// Font loads whose host's file search throws: the exception reaches the caller, and the store, the drawing's lock
// and the next load are as they were.

#include "shape_font_fixture.h"

#include "database/core/database_imp.h"
#include "fonts/font_resolution.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/lock.h>

#include <stdexcept>

namespace kodb::test {
namespace {

using B = ShapeFontBuilder;

/// A font host whose file search throws while armed.
class ThrowingFindHost : public FontTestHost
{
public:
    Tarn::ErrorStatus findFile(char16_t* fullPath, std::int32_t bufferLength, const char16_t* fileName,
                               KoDbDatabase* database, KoDb::FindFileHint hint) override
    {
        if (armed)
            throw std::runtime_error("findFile");
        return FontTestHost::findFile(fullPath, bufferLength, fileName, database, hint);
    }
    bool getSubstituteFont(char16_t** fileName, const char16_t* prompt, std::int32_t type,
                           std::int32_t fontAlt) override
    {
        if (substituteThrows)
            throw std::runtime_error("getSubstituteFont");
        return FontTestHost::getSubstituteFont(fileName, prompt, type, fontAlt);
    }
    bool armed = false;
    bool substituteThrows = false;
};

// A text font, then a big font, loaded into a drawing with a document lock while the search throws.
TEST(ThrowingFindFile, AFontLoadLeavesTheStoreAndTheLockAsTheyWere)
{
    ThrowingFindHost host;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kodb-throwing-find-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    host.addSearchFolder(folder);
    ShapeFontBuilder::write(folder / "text.shx", B::shapeFile(B::knownTextFont()));
    unloadBigFont();
    openShapeCache();
    freeOffsetTable();
    fs_rec() = fs_ent{};
    KoDbDatabase database(true, true);
    KoDbImpLock lock;
    KoDbImpDatabase::of(&database)->setDocumentLock(&lock);
    for (const std::uint32_t use : {std::uint32_t{kUseTextFont}, std::uint32_t{kUseBigFont}}) {
        host.armed = true;
        EXPECT_THROW((void)loadFontFile(u"text.shx", use, &database), std::runtime_error);
        host.armed = false;
        EXPECT_EQ(lock.lockMode(true), KoAp::kNotLocked) << "the drawing is not left locked";
        EXPECT_TRUE(shld().textFont.fileName.empty());
    }
    EXPECT_EQ(loadFontFile(u"text.shx", kUseTextFont, &database), 1) << "the next load";
    EXPECT_EQ(shld().textFont.fileName, u"text.shx");

    // A missing font for which the host is asked for a replacement, and the question throws: the name handed to
    // the host is released (the leak checker sees it), and the font that was current stays.
    host.substituteThrows = true;
    EXPECT_THROW((void)shpload(u"lost.shx", kUseTextFont, &database, true), std::runtime_error);
    host.substituteThrows = false;
    EXPECT_EQ(lock.lockMode(true), KoAp::kNotLocked);
    EXPECT_TRUE(substitutedFontName().empty());
    EXPECT_EQ(shld().textFont.fileName, u"text.shx");
    KoDbImpDatabase::of(&database)->setDocumentLock(nullptr);
    unloadBigFont();
    openShapeCache();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
} // namespace kodb::test
