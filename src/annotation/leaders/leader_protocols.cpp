// The interfaces through which objects of other modules' classes carry leaders.

#include <kodb/annotation/leaders/leader_protocols.h>
#include <kodb/database/objects/object.h>
#include <kodb/runtime/classes/rx_registration.h>

// Registers two protocol extension classes and finds them on objects: of() asks the object for the
// extension through queryX and casts the answer.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbLeaderObjectPE, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbLeaderObjectAttachmentPE, KoRxObject)

KoDbLeaderObjectPE::~KoDbLeaderObjectPE() = default;

KoDbLeaderObjectPE* KoDbLeaderObjectPE::of(const KoDbObject* object)
{
    return object ? KoDbLeaderObjectPE::cast(object->queryX(KoDbLeaderObjectPE::desc())) : nullptr;
}

KoDbLeaderObjectAttachmentPE::~KoDbLeaderObjectAttachmentPE() = default;

// A null leader gives null, so callers can pass on a failed lookup and test just the result.
KoDbLeaderObjectAttachmentPE* KoDbLeaderObjectAttachmentPE::of(const KoDbObject* leader)
{
    return leader ? KoDbLeaderObjectAttachmentPE::cast(leader->queryX(KoDbLeaderObjectAttachmentPE::desc())) : nullptr;
}
