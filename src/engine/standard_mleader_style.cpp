#include <kodb/database/core/database.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/objects/leader_styles/mleader_style.h>
#include <kodb/symbols/tables/record_index.h>

#include "database/core/database_imp.h"

namespace {

KoCmColor byBlockColor()
{
    KoCmColor color;
    (void)color.setColorMethod(KoCmEntityColor::kByBlock);
    return color;
}

// The style is new and ours: its setters cannot refuse these values.
void set(Tarn::ErrorStatus status)
{
    if (status != Tarn::eOk)
        KODB_FATAL(status);
}

} // namespace

namespace kodb {

Tarn::ErrorStatus createStandardMLeaderStyle(KoDbDatabase& database, KoDbObjectId& id)
{
    auto* style = new KoDbMLeaderStyle;
    set(style->setDescription(u"Standard"));
    set(style->setContentType(2));
    set(style->setDrawMLeaderOrderType(1));
    set(style->setDrawLeaderOrderType(0));
    KoDbObjectId textStyle;
    (void)indexToObjectId(textStyle, 0, kMemberTextStyle, &database);
    set(style->setTextStyleId(textStyle));
    set(style->setAnnotative(false));
    set(style->setLeaderLineType(1));
    set(style->setLeaderLineColor(byBlockColor()));
    set(style->setLeaderLineTypeId(database.byBlockLinetype()));
    set(style->setLeaderLineWeight(-2));
    set(style->setArrowSize(0.18));
    set(style->setFirstSegmentAngleConstraint(0));
    set(style->setSecondSegmentAngleConstraint(0));
    set(style->setEnableDogleg(true));
    set(style->setDoglegLength(0.36));
    set(style->setMaxLeaderSegmentsPoints(2));
    set(style->setEnableLanding(true));
    set(style->setLandingGap(0.09));
    set(style->setTextAttachmentType(1, 1));
    set(style->setTextAngleType(1));
    set(style->setTextAlignmentType(0));
    set(style->setTextColor(byBlockColor()));
    set(style->setTextHeight(0.18));
    set(style->setEnableFrameText(false));
    set(style->setAlignSpace(0.18));
    set(style->setBlockColor(byBlockColor()));
    set(style->setBlockScale(KoGeScale3d(1.0, 1.0, 1.0)));
    set(style->setEnableBlockScale(true));
    set(style->setBlockRotation(0.0));
    set(style->setEnableBlockRotation(true));
    set(style->setBlockConnectionType(0));
    set(style->setScale(1.0));
    set(style->setBitFlags(style->bitFlags() & ~8u));
    // A drawing read from a file can hold a style dictionary that refuses the new entry: answered, not fatal.
    const Tarn::ErrorStatus posted = style->postMLeaderStyleToDb(&database, u"Standard", id);
    if (posted != Tarn::eOk) {
        id.setNull();
        if (style->objectId().isNull())
            delete style;
        else
            (void)style->close();
        return posted;
    }
    if (database.measurement() == 1) {
        set(style->setArrowSize(4.0));
        set(style->setLandingGap(2.0));
        set(style->setTextHeight(4.0));
        set(style->setAlignSpace(4.0));
    }
    set(style->close());
    return Tarn::eOk;
}

} // namespace kodb
