#include <kodb/database/filers/ztx_filer.h>
#include <kodb/foundation/strings/code_page.h>

#include "support/test_host.h"

#include <gtest/gtest.h>

// The test host names no code page of its own: the current document's is the system's, 1252.
TEST(CodePageCheck, MarksAFileInAnotherCodePage)
{
    kodb::test::TestHost host;
    struct Row
    {
        code_page_id file;
        std::uint8_t differs;
    };
    const Row rows[] = {
        {CODE_PAGE_ANSI_1252, 0},
        {CODE_PAGE_8859_1, 0}, // another id of the same Windows code page
        {CODE_PAGE_ANSI_1251, 1},
        {CODE_PAGE_ANSI_932, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.file));
        KoDbFilerController controller;
        controller.codePageDiffers = 7;
        setCodePageCheck(controller, row.file);
        EXPECT_EQ(controller.codePage, static_cast<std::uint32_t>(row.file));
        EXPECT_EQ(controller.codePageDiffers, row.differs);
    }
}
