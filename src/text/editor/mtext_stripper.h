#pragma once

#include <kodb/text/editor/mtext_contents.h>

#include <string>
#include <string_view>

namespace kodb::text {

/// MText contents without their format codes, as the editor reads them: paragraph ends as CR LF, a field as the
/// text it shows.
class MTextStripper
{
public:
    explicit MTextStripper(std::u16string_view contents) : mContents(contents) {}
    std::u16string plainText() const { return text::plainText(mContents); }

private:
    std::u16string_view mContents;
};

} // namespace kodb::text
