#include "entities/multilines/multiline_classes.h"

#include <kodb/entities/multilines/mline.h>
#include <kodb/entities/multilines/mline_style.h>

namespace kodb {
namespace {

const ClassEntry kMultilineClasses[] = {
    KODB_NUMBERED_CLASS(KoDbMline, 47),
    KODB_NUMBERED_CLASS(KoDbMlineStyle, 73),
};

} // namespace

KODB_FOLDER_TABLE(multilinesClassTable, kMultilineClasses)

} // namespace kodb
