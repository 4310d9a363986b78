#include "text/markup/markup_classes.h"

#include <kodb/text/markup/text_find.h>

namespace kodb {
namespace {

const ClassEntry kTextMarkupClasses[] = {
    KODB_CLASS(KoDbEntityFindReplacePE),
    KODB_CLASS(KoDbSpellCheckObjectProtocol),
};

} // namespace

KODB_FOLDER_TABLE(textMarkupClassTable, kTextMarkupClasses)

} // namespace kodb
