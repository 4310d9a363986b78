// A multileader style names its arrowhead the way a dimension style does, so the two share one lookup.

#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/symbols/dim_styles/dim_util.h>

Tarn::ErrorStatus KoDbMLeaderStyle::setArrowSymbolId(const char16_t* name)
{
    assertWriteEnabled();
    KoDbObjectId id;
    Tarn::ErrorStatus status = KoDmUtil::findArrowId(name, id, database());
    if (status == Tarn::eKeyNotFound)
        status = KoDmUtil::getArrowId(name, id, database());
    if (status != Tarn::eOk)
        return status;
    return setArrowSymbolId(id);
}
