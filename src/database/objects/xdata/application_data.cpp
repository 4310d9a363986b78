// The extended data of one application set on an object, the application registered where the object's data are
// named.

#include <kodb/database/objects/object.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/objects/xdata.h"

Tarn::ErrorStatus kodbApplyBagResult(KoDbObject* object, const resbuf* chain)
{
    if (!object || !chain || chain->restype != kodb::ztx::kXDataAppName || !chain->resval.rstring)
        return Tarn::eInvalidInput;
    // An application that the object keeps data of is registered already; the registration finds it so and
    // changes nothing. One that cannot be registered leaves the set to refuse the chain.
    (void)kodb::registerApplication(object->database(), chain->resval.rstring);
    return object->setXData(chain);
}
