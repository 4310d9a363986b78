#include <kodb/text/entities/text_editing.h>

#include <kodb/database/core/database.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

#include "text/entities/mtext/mtext_imp.h"

#include <cmath>
#include <numbers>

namespace kodb::text {

namespace {

bool isStretched(KoDb::TextHorzMode mode)
{
    return mode == KoDb::kTextAlign || mode == KoDb::kTextFit;
}

/// The drawing whose settings a text without a style or height of its own takes: its own, else the working one.
KoDbDatabase* settingsDrawing(const KoDbText& text)
{
    if (KoDbDatabase* database = text.database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

/// Where the lines start. A stretched text starts at its position; a text being placed, at the point it was put
/// at; any other text at its alignment point, which for a text on the left of its base line is its position.
KoGePoint3d startPoint(const KoDbText& text, bool inDrawing)
{
    const KoGePoint3d position = text.position();
    const KoGePoint3d alignment = text.alignmentPoint();
    const KoGeVector3d d = alignment - position;
    if (isStretched(text.horizontalMode()) || (!inDrawing && !d.isZeroLength()))
        return position;
    if (text.horizontalMode() == KoDb::kTextLeft && text.verticalMode() == KoDb::kTextBase)
        return alignment - d;
    return alignment;
}

/// The angle of the base line in the text's plane. A stretched text being placed runs along the line between its
/// two points (those of its current annotation scale), a vertical one down that line, a quarter turn on.
double baseAngle(const KoDbText& text, bool inDrawing, bool vertical, const KoGeMatrix3d& toWorld)
{
    const KoGeVector3d d = text.alignmentPoint() - text.position();
    if (inDrawing || !isStretched(text.horizontalMode()) || d.isZeroLength())
        return text.rotation();
    const KoGeVector3d inPlane = toWorld.inverse() * d;
    double angle = std::atan2(inPlane.y, inPlane.x);
    if (vertical)
        angle += std::numbers::pi / 2.0;
    angle = std::fmod(angle, 2.0 * std::numbers::pi);
    return angle < 0.0 ? angle + 2.0 * std::numbers::pi : angle;
}

} // namespace

MTextLayoutRequest mtextEditRequest(const KoDbMText& mtext)
{
    const KoDbImpMText& m = *mtext.mtextImp();
    MTextLayoutRequest request = m.layoutRequest(m.currentData());
    // The entity draws its background itself, but the editor shows the mask and keeps its settings while the text
    // is edited.
    request.mask.enabled = mtext.backgroundFillOn();
    request.mask.useBackgroundColor = mtext.useBackgroundColorOn();
    (void)mtext.getBackgroundScaleFactor(request.mask.scale);
    (void)mtext.getBackgroundFillColor(request.mask.color);
    return request;
}

MTextLayoutRequest singleLineEditRequest(const KoDbText& text)
{
    MTextLayoutRequest request;
    KoDbDatabase* database = text.database();
    const bool inDrawing = database != nullptr;
    if (const char16_t* s = text.textStringConst())
        request.contents = s;
    request.database = database;
    KoDbDatabase* settings = settingsDrawing(text);
    request.textStyle = text.textStyle();
    if (request.textStyle.isNull() && settings)
        request.textStyle = settings->textstyle();
    request.textHeight = text.height();
    if (request.textHeight == 0.0 && settings)
        request.textHeight = settings->textsize();
    request.color = text.color();

    SingleLineSettings& single = request.singleLine;
    single.enabled = true;
    // Only a text that is in no drawing yet may take line breaks while it is typed.
    single.multiline = !inDrawing;
    single.widthFactor = text.widthFactor();
    single.oblique = text.oblique();
    single.mirroredInX = text.isMirroredInX();
    single.mirroredInY = text.isMirroredInY();
    single.horizontalMode = text.horizontalMode();
    single.verticalMode = text.verticalMode();
    if (isStretched(single.horizontalMode))
        single.alignOrFitLength = (text.alignmentPoint() - text.position()).length();

    request.location = startPoint(text, inDrawing);
    KoGeVector3d normal = text.normal();
    if (normal.isZeroLength())
        normal = KoGeVector3d::kZAxis;
    request.normal = normal;
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(normal);
    const double angle = baseAngle(text, inDrawing, isTextStyleVertical(request.textStyle), toWorld);
    request.xDirection = toWorld * KoGeVector3d(std::cos(angle), std::sin(angle), 0.0);
    return request;
}

} // namespace kodb::text
