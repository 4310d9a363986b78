#include "text/entities/text_editing.h"

#include <kodb/database/core/database.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/text/entities/text.h>

#include <cmath>
#include <numbers>

namespace kodb::text {

MTextLayoutRequest singleLineEditRequest(const KoDbText& text)
{
    MTextLayoutRequest request;
    KoDbDatabase* database = text.database();
    const bool inDrawing = database != nullptr;
    if (const char16_t* s = text.textStringConst())
        request.contents = s;
    request.database = database;
    request.textStyle = text.textStyle();
    if (request.textStyle.isNull() && database)
        request.textStyle = database->textstyle();
    request.textHeight = text.height();
    if (request.textHeight == 0.0 && database)
        request.textHeight = database->textsize();
    request.color = text.color();

    SingleLineSettings& single = request.singleLine;
    single.enabled = true;
    // Only a text that is in no drawing yet may take line breaks while it is typed.
    single.multiline = !inDrawing;
    single.widthFactor = text.widthFactor();
    single.oblique = text.oblique();
    single.mirroredInX = text.isMirroredInX();
    single.mirroredInY = text.isMirroredInY();
    const KoDb::TextHorzMode horizontal = text.horizontalMode();
    const KoDb::TextVertMode vertical = text.verticalMode();
    single.horizontalMode = static_cast<std::int16_t>(horizontal);
    single.verticalMode = static_cast<std::int16_t>(vertical);

    const KoGePoint3d position = text.position();
    const KoGePoint3d alignment = text.alignmentPoint();
    const KoGeVector3d d = alignment - position;
    const bool stretched = horizontal == KoDb::kTextAlign || horizontal == KoDb::kTextFit;
    if (stretched) {
        request.location = position;
        single.alignOrFitLength = d.length();
    } else if (!inDrawing && !d.isZeroLength()) {
        request.location = position;
    } else {
        request.location = alignment;
        if (horizontal == KoDb::kTextLeft && vertical == KoDb::kTextBase)
            request.location = alignment - d;
    }

    KoGeVector3d normal = text.normal();
    if (normal.isZeroLength())
        normal = KoGeVector3d::kZAxis;
    request.normal = normal;
    // A stretched text being placed runs along the line between its two points.
    const KoGeMatrix3d toWorld = KoGeMatrix3d::planeToWorld(normal);
    double angle = text.rotation();
    if (!inDrawing && stretched && !d.isZeroLength()) {
        const KoGeVector3d inPlane = toWorld.inverse() * d;
        angle = std::atan2(inPlane.y, inPlane.x);
        // Vertical text runs down the line between its points: its base direction is a quarter turn on.
        if (isTextStyleVertical(request.textStyle))
            angle += std::numbers::pi / 2.0;
        angle = std::fmod(angle, 2.0 * std::numbers::pi);
        if (angle < 0.0)
            angle += 2.0 * std::numbers::pi;
    }
    request.xDirection = toWorld * KoGeVector3d(std::cos(angle), std::sin(angle), 0.0);
    return request;
}

} // namespace kodb::text
