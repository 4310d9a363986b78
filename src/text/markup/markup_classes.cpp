#include "text/markup/markup_classes.h"

#include <kodb/text/markup/text_find.h>

namespace kodb {
namespace {

const ClassEntry kTextMarkupClasses[] = {
    KODB_CLASS(KoDbEntityFindReplacePE),
    KODB_CLASS(KoDbSpellCheckObjectProtocol),
};

} // namespace

const FolderTable& textMarkupClassTable()
{
    static const FolderTable table{kTextMarkupClasses, {}};
    return table;
}

} // namespace kodb
