// A hatch that trades its id or its references with another object, or takes another hatch's data, keeps its
// boundary objects' reactor lists naming the right hatch.

#include <kodb/database/core/database.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/hatches/hatch.h>

#include "entities/hatches/hatch_boundary.h"
#include "entities/hatches/hatch_imp.h"

namespace {

// Each boundary object takes the reactor id off, or puts it on.
Tarn::ErrorStatus reactTo(const KoArray<KoDbObjectId>& ids, KoDbObjectId reactor, bool add)
{
    for (int i = 0; i < ids.length(); ++i) {
        KoDbObject* object = nullptr;
        if (const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, ids[i], KoDb::kForWrite, true);
            status != Tarn::eOk)
            return status;
        if (add)
            object->addPersistentReactor(reactor);
        else
            (void)object->removePersistentReactor(reactor);
        (void)object->close();
    }
    return Tarn::eOk;
}

} // namespace

Tarn::ErrorStatus KoDbHatch::copyFrom(const KoRxObject* other)
{
    if (!KoDbHatch::cast(other))
        return Tarn::eInvalidInput;
    return KoDbEntity::copyFrom(other);
}

// The hatch's boundary objects follow the hatch to its new id, the other hatch's to the old one.
Tarn::ErrorStatus KoDbHatch::subSwapIdWith(KoDbObjectId otherId, bool swapXData, bool swapExtDict)
{
    if (const Tarn::ErrorStatus status = KoDbEntity::subSwapIdWith(otherId, swapXData, swapExtDict);
        status != Tarn::eOk)
        return status;
    if (!database())
        return Tarn::eNoDatabase;
    // The swap holds the other object open; its ids are exchanged after this.
    const KoDbHatch* other = KoDbHatch::cast(otherId.stub()->forwarded()->residentObject());
    if (!other)
        return Tarn::eIllegalReplacement;
    KoArray<KoDbObjectId> mine, theirs;
    (void)getAssocObjIds(mine);
    (void)other->getAssocObjIds(theirs);
    const KoDbObjectId self = objectId();
    Tarn::ErrorStatus status = reactTo(mine, self, false);
    if (status == Tarn::eOk)
        status = reactTo(theirs, otherId, false);
    if (status == Tarn::eOk)
        status = reactTo(mine, otherId, true);
    if (status == Tarn::eOk)
        status = reactTo(theirs, self, true);
    if (status == Tarn::eOk) {
        hatchImp()->notifyHost(other);
        other->hatchImp()->notifyHost(this);
    }
    return status;
}

// References translated through a map: the hatch leaves its old boundary objects and joins the new ones.
Tarn::ErrorStatus KoDbHatch::swapReferences(const KoDbIdMapping& idMap)
{
    assertWriteEnabled();
    KoArray<KoDbObjectId> before;
    (void)getAssocObjIds(before);
    if (associative())
        kodb::attachToBoundary(*this, before, false);
    const Tarn::ErrorStatus status = KoDbEntity::swapReferences(idMap);
    KoArray<KoDbObjectId> after;
    (void)getAssocObjIds(after);
    if (associative())
        kodb::attachToBoundary(*this, after, true);
    hatchImp()->notifyHost(this);
    return status;
}
