/*
 * Lists the leader, tolerance frame and multileader classes together with their per-scale data,
 * and ties two protocols to each of the three entity classes. Both lists go into the one table
 * that leadersClassTable() returns.
 */
#include "annotation/leaders/leader_classes.h"

#include <kodb/annotation/leaders/fcf.h>
#include <kodb/annotation/leaders/leader.h>
#include <kodb/annotation/leaders/leader_context_data.h>
#include <kodb/annotation/leaders/leader_protocols.h>
#include <kodb/annotation/leaders/mleader.h>
#include <kodb/annotation/leaders/mleader_context_data.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>

namespace kodb {
namespace {

constexpr auto kLeaderClasses =
    classList<Numbered<KoDbLeader, 45>, Numbered<KoDbFcf, 46>, KoDbLeaderObjectContextData, KoDbFcfObjectContextData,
              KoDbLeaderObjectPE, KoDbLeaderObjectAttachmentPE, KoDbMLeader, KoDbMLeaderObjectContextData,
              KoDbAnnotativeObjectMLeaderPE, KoDbObjectContextLeaderPE, KoDbObjectContextFcfPE,
              KoDbObjectContextMLeaderPE>;

// KoDbLeader and KoDbFcf share KoDbAnnoEntityPE for the annotative protocol, while KoDbMLeader
// brings its own class. For the object-context protocol each entity class has a separate
// implementation.
const ExtensionEntry kLeaderExtensions[] = {
    KODB_EXTENSION(KoDbLeader, KoDbAnnotativeObjectPE, KoDbAnnoEntityPE),
    KODB_EXTENSION(KoDbLeader, KoDbObjectContextInterface, KoDbObjectContextLeaderPE),
    KODB_EXTENSION(KoDbFcf, KoDbAnnotativeObjectPE, KoDbAnnoEntityPE),
    KODB_EXTENSION(KoDbFcf, KoDbObjectContextInterface, KoDbObjectContextFcfPE),
    KODB_EXTENSION(KoDbMLeader, KoDbAnnotativeObjectPE, KoDbAnnotativeObjectMLeaderPE),
    KODB_EXTENSION(KoDbMLeader, KoDbObjectContextInterface, KoDbObjectContextMLeaderPE),
};

} // namespace

KODB_FOLDER_TABLE(leadersClassTable, kLeaderClasses, kLeaderExtensions)

} // namespace kodb
