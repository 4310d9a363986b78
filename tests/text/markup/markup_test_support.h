#pragma once

#include "support/bare_database.h"
#include "support/temp_folder.h"
#include "support/test_host.h"

#include <kodb/text/markup/emitter.h>

#include <string>

namespace kodb::test {

/// A short description of a scanned list, one entry per object: "{", "}", 'T:abc' for text and 'Name:argument'
/// for tokens, separated by blanks.
std::string describeMarkup(const CMObArray& list);

/// A database with a text style whose shape font "txt" the font-mapping file maps to Arial (pitch and family 0x20).
class RtfStyleTest : public BareDatabaseTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    TempFolder folder;
    KoDbObjectId styleId;
};

} // namespace kodb::test
