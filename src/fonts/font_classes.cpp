#include "fonts/font_classes.h"

#include <kodb/fonts/text_style.h>

namespace kodb {
namespace {

const ClassEntry kFontClasses[] = {
    KODB_CLASS(KoGiTextStyle),
};

} // namespace

const FolderTable& fontsClassTable()
{
    static const FolderTable table{kFontClasses, {}};
    return table;
}

} // namespace kodb
