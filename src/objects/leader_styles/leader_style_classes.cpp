/*
 * Builds the table that leaderStylesClassTable returns, listing KoDbMLeaderStyle as its one
 * run-time class and KoDbAnnotativeObjectMLeaderStylePE as the KoDbAnnotativeObjectPE registered
 * for it.
 */
#include "objects/leader_styles/leader_style_classes.h"

#include "runtime/classes/class_table.h"

#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/objects/scales/annotative.h>

namespace kodb {
namespace {

constexpr auto kLeaderStyleClasses = classList<KoDbMLeaderStyle>;

const ExtensionEntry kLeaderStyleExtensions[] = {
    KODB_EXTENSION(KoDbMLeaderStyle, KoDbAnnotativeObjectPE, KoDbAnnotativeObjectMLeaderStylePE),
};

} // namespace

KODB_FOLDER_TABLE(leaderStylesClassTable, kLeaderStyleClasses, kLeaderStyleExtensions)

} // namespace kodb
