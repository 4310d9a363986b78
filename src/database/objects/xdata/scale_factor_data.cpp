// Single real values kept as extended data under their own application, such as the linear scale factors of
// associative dimensions.

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/objects/scale_factor_data.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"

bool setXData(KoDbObject* object, double value, const char16_t* appName)
{
    if (!object || !appName)
        return false;
    if (KoDbDatabase* database = object->database(); database && !kodb::registerApplication(database, appName))
        return false;
    resbufPointer chain(object->xData(appName));
    resbuf* last = chain.get();
    while (last && last->rbnext)
        last = last->rbnext;
    if (last && last->restype == kodb::ztx::kXDataReal) {
        if (last->resval.rreal == value)
            return true;
        last->resval.rreal = value;
        return object->setXData(chain.get()) == Tarn::eOk;
    }
    resbufPointer fresh(koutBuildList(kodb::ztx::kXDataAppName, appName, kodb::ztx::kXDataReal, value, 0));
    return fresh.get() && object->setXData(fresh.get()) == Tarn::eOk;
}

bool kodbAddAssocDimLFacXDataObj(KoDbObject* object, double calculated, double lfac, double overridden)
{
    const bool calculatedStored = setXData(object, calculated, u"TARN_DIMASSOC_CALC_DIMLFAC");
    const bool lfacStored = setXData(object, lfac, u"TARN_DIMASSOC_DIMLFAC");
    const bool overriddenStored = setXData(object, overridden, u"TARN_DIMASSOC_OVERRIDDEN_DIMLFAC");
    return calculatedStored && lfacStored && overriddenStored;
}

bool kodbAddAssocDimLFacXDataId(KoDbObjectId& id, double calculated, double lfac, double overridden)
{
    KoDbObject* object = nullptr;
    if (kodbForceOpenObjectOnLockedLayer(object, id, KoDb::kForWrite) != Tarn::eOk)
        return false;
    const bool stored = kodbAddAssocDimLFacXDataObj(object, calculated, lfac, overridden);
    (void)object->close();
    return stored;
}
