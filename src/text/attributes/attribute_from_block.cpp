// An attribute made from its definition: what the definition says about the slot is copied, and its text geometry
// is carried through the block transform of the reference.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/object_context_pe.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/text/entities/attachment_modes.h>
#include <kodb/text/entities/mtext_context_data.h>

#include "text/attributes/attribute_imp.h"

#include <cmath>

namespace {

// Shear within this of 0, and width or height within this of 1, leave their row unmultiplied in
// carry.
constexpr double kTiny = 1e-8;

// The text geometry that the transform carries.
struct Source
{
    KoGePoint3d position;
    KoGePoint3d alignment;
    KoGeVector3d normal;
    double height = 0.0;
    // The width factor times the height, so a length and not a factor: 0.8 at height 2.5 gives
    // 2.0.
    double width = 0.0;
    double rotation = 0.0;
    double oblique = 0.0;
    double thickness = 0.0;
};

// Takes a full copy of the values, so the same attribute can be both the source and the target of
// carry. The scale divides the height, and through it the width, but not the points or the
// thickness; it must not be zero.
Source sourceOf(const KoDbText& text, double scale)
{
    Source s;
    s.position = text.position();
    s.alignment = text.alignmentPoint();
    s.normal = text.normal();
    s.height = text.textImp()->height / scale;
    s.width = text.widthFactor() * s.height;
    s.rotation = text.rotation();
    s.oblique = text.oblique();
    s.thickness = text.thickness();
    return s;
}

bool isAnnotative(const KoDbObject* object)
{
    const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(object);
    return pe && pe->annotative(const_cast<KoDbObject*>(object));
}

bool isPaperOriented(const KoDbObject* object)
{
    const KoDbPaperOrientationPE* pe = KoDbPaperOrientationPE::of(object);
    return pe && pe->paperOrientation(const_cast<KoDbObject*>(object));
}

// The frame of the text plane: x the arbitrary axis of the normal, y beside it.
void frameOf(const KoGeVector3d& normal, KoGeVector3d& x, KoGeVector3d& y)
{
    x = normal.perpVector().normal();
    // Normal, x and y are right-handed in this order, which keeps the determinant in carry from
    // turning negative.
    y = normal.crossProduct(x).normal();
}

// Turns the text's direction, slant and size into two row vectors, transforms those, and reads
// rotation, oblique, height and width factor back from the result. With no rotation or oblique,
// height 2.5 and factor 0.8 give rows (2, 0) and (0, 2.5); a uniform scale of 2 makes them (4, 0)
// and (0, 5), so the height is 20 / 4 = 5 and the factor 4 / 5 = 0.8.
void carry(KoDbAttribute& attribute, const Source& s, const KoGeMatrix3d& m)
{
    KoGeVector3d x0;
    KoGeVector3d y0;
    frameOf(s.normal, x0, y0);
    // The rows of the text's local matrix, in the plane's frame.
    const double c = std::cos(s.rotation);
    const double n = std::sin(s.rotation);
    KoGeVector3d xRow(c, n, 0.0);
    KoGeVector3d yRow(-n, c, 0.0);
    const double shear = std::tan(s.oblique);
    // The slant is added while both rows still have unit length; after the width is applied, the
    // same tangent would lean the text by a different angle.
    if (std::fabs(shear) > kTiny)
        yRow += xRow * shear;
    if (std::fabs(s.width - 1.0) > kTiny)
        xRow *= s.width;
    if (std::fabs(s.height - 1.0) > kTiny)
        yRow *= s.height;
    const auto toWorld = [&](const KoGeVector3d& v) { return x0 * v.x + y0 * v.y + s.normal * v.z; };
    const KoGeVector3d xWorld = m * toWorld(xRow);
    const KoGeVector3d yWorld = m * toWorld(yRow);
    const KoGeVector3d zWorld = m * s.normal;

    // Taken from the transformed rows and not from the transformed normal, so a mirroring
    // transform flips it and the text still reads along its own x direction.
    const KoGeVector3d normal = xWorld.normal().crossProduct(yWorld.normal()).normal();
    KoGeVector3d x1;
    KoGeVector3d y1;
    frameOf(normal, x1, y1);
    const double xx = xWorld.dotProduct(x1);
    const double xy = xWorld.dotProduct(y1);
    const double yx = yWorld.dotProduct(x1);
    const double yy = yWorld.dotProduct(y1);
    const double xLength = std::hypot(xx, xy);

    // A value that a setter refuses keeps the one before.
    (void)attribute.setNormal(normal);
    (void)attribute.setPosition(m * s.position);
    (void)attribute.setAlignmentPoint(m * s.alignment);
    (void)attribute.setThickness(s.thickness * zWorld.length());
    // The second angle below is measured from the y axis and contains the rotation negated, so the
    // rotation is added back: upright text turned by 30 degrees gives -30 + 30, no oblique.
    const double rotation = fixangle(std::atan2(xy, xx));
    (void)attribute.setRotation(rotation);
    (void)attribute.setOblique(fixangle(std::atan2(yx, yy)) + rotation);
    // When the transform collapses the x direction there is nothing to divide by, and height and
    // width factor stay as they were.
    if (xLength > 0.0) {
        // The area the two rows span over the length of the first: the part of the y row at right
        // angles to the text direction, so a slant does not add to the height.
        const double height = (xx * yy - xy * yx) / xLength;
        (void)attribute.setHeight(height);
        if (height != 0.0)
            (void)attribute.setWidthFactor(xLength / height);
    }
}

// The paper-oriented block's rotation is taken out of the transform.
KoGeMatrix3d withoutRotation(const KoGeMatrix3d& m)
{
    KoGePoint3d origin;
    KoGeVector3d x;
    KoGeVector3d y;
    KoGeVector3d z;
    m.getCoordSystem(origin, x, y, z);
    const KoGeVector3d reference = z.perpVector();
    // The angle of the block's x axis from the reference axis of its plane, about z. Turning back
    // by it around the origin, after the transform, leaves the insertion point and the scales as
    // they are.
    const double angle = fixangle(reference.angleTo(x, z));
    return KoGeMatrix3d::rotation(-angle, z, origin) * m;
}

// An attribute of an annotative block shows at the current annotation scale; made from a multi-line definition, its
// data at that scale carry the definition's MText data.
void takeCurrentScale(KoDbAttribute& attribute, const KoDbAttributeDefinition& definition)
{
    // The current scale is added first because the data read below are those of the current scale.
    if (KoDbObjectContextPE* contexts = KoDbObjectContextPE::getObjectContextPE(&attribute))
        (void)contexts->addCurrentContext(&attribute, u"KODB_ANNOTATIONSCALES", nullptr);
    const KoDbImpAttributeDefinition& d = *definition.definitionImp();
    if (!d.isMultiline() || !d.mtext)
        return;
    auto* data = KoDbMTextAttributeObjectContextData::cast(attribute.attributeImp()->currentData());
    const KoDbMTextObjectContextData* mtextData = getMTextAnnoScaleCurrentContextData(d.mtext.get());
    if (data && mtextData)
        (void)data->setMTextObjectContextData(KoDbMTextObjectContextData::cast(mtextData->clone()));
}

} // namespace

Tarn::ErrorStatus KoDbAttribute::setAttributeFromBlock(const KoDbAttributeDefinition* definition,
                                                       const KoGeMatrix3d& blockTransform)
{
    assertWriteEnabled();
    if (!definition)
        return setAttributeFromBlock(blockTransform);
    KoDbImpAttribute& a = *attributeImp();
    double scale = 1.0;
    // A copy, since a paper-oriented block replaces it; the multi-line alignment point at the end
    // must go through the same matrix as the rest.
    KoGeMatrix3d m = blockTransform;

    bool annotativeBlock = false;
    // A definition without an owner, or whose block does not open, is handled like one in a block
    // that is not annotative.
    if (!definition->ownerId().isNull()) {
        KoDbSmartObjectPointer<KoDbBlockTableRecord> block(definition->ownerId(), KoDb::kForRead);
        if (block.status() == Tarn::eOk && isAnnotative(block.object())) {
            annotativeBlock = true;
            takeCurrentScale(*this, *definition);
            // Only a host with internal services turns a paper-oriented block's attributes with the paper.
            KoDbHostApplicationServices* host = kodbHostApplicationServices();
            if (isPaperOriented(block.object()) && host && host->tarnInternalServices())
                m = withoutRotation(m);
        }
    }
    if (!annotativeBlock) {
        const bool annotative = isAnnotative(definition);
        if (const KoDbAnnotativeObjectPE* pe = KoDbAnnotativeObjectPE::of(this))
            (void)pe->setAnnotative(this, annotative);
        if (annotative) {
            // Read from the attribute, not the definition, and only after it was made annotative;
            // without data the scale stays 1.
            const KoDbTextObjectContextData* data = a.currentData();
            double ratio = 1.0;
            if (data && data->getScale(ratio) == Tarn::eOk) {
                // A zero ratio would be the divisor of the height in sourceOf.
                if (ratio == 0.0)
                    return Tarn::eInvalidInput;
                scale = ratio;
            }
        }
        if (const KoDbPaperOrientationPE* pe = KoDbPaperOrientationPE::of(this))
            (void)pe->setPaperOrientation(this, isPaperOriented(definition) && annotative);
    }

    (void)setPropertiesFrom(definition, true);
    (void)setTag(definition->tagConst());
    const KoDbImpAttributeDefinition& d = *definition->definitionImp();
    // A multi-line definition's value comes with the MText copy further down instead.
    if (!d.isMultiline()) {
        a.fieldLength = d.fieldLength;
        (void)kodb::attributes::copyValue(*this, definition);
    }
    (void)setTextStyle(definition->textStyle());
    (void)mirrorInX(definition->isMirroredInX());
    (void)mirrorInY(definition->isMirroredInY());
    (void)setHorizontalMode(definition->horizontalMode());
    (void)setVerticalMode(definition->verticalMode());
    // The flag is only ever set here: an attribute that is already invisible stays so under a
    // visible definition.
    if (definition->isInvisible())
        a.storeFlag(KoDbImpAttribute::kInvisible, true);
    a.lockPosition = definition->lockPositionInBlock();
    carry(*this, sourceOf(*definition, scale), m);

    if (!d.isMultiline())
        return Tarn::eOk;
    if (!a.isMultiline()) {
        const Tarn::ErrorStatus converted = convertIntoMTextAttribute(true);
        if (converted != Tarn::eOk)
            return converted;
    }
    a.reallyLocked = definition->lockPositionInBlock();
    // Owned here until setMTextAttribute succeeds and takes it over; if that fails, the copy is
    // freed on return.
    std::unique_ptr<KoDbMText> copy(definition->getMTextAttributeDefinition());
    if (!copy)
        return Tarn::eOk;
    (void)copy->setPropertiesFrom(this, true);
    // The MText's attachment decides the justification of a multi-line attribute, replacing the
    // modes copied from the definition above.
    KoDb::TextHorzMode horizontal = KoDb::kTextLeft;
    KoDb::TextVertMode vertical = KoDb::kTextBase;
    (void)kodbiMTextAttachmentPointToTextHVMode(copy->attachment(), horizontal, vertical);
    (void)setHorizontalMode(horizontal);
    (void)setVerticalMode(vertical);
    if (setMTextAttribute(copy.get()) == Tarn::eOk)
        (void)copy.release();
    (void)setAlignmentPoint(m * definition->alignmentPoint());
    // Runs last, when justification and alignment point are in place, and its status is the result
    // of the call.
    return updateMTextAttribute();
}

// Applies the transform to the geometry the attribute has now, so a second call with the same
// matrix moves and scales it again.
Tarn::ErrorStatus KoDbAttribute::setAttributeFromBlock(const KoGeMatrix3d& blockTransform)
{
    assertWriteEnabled();
    const KoDbImpAttribute& a = *attributeImp();
    double scale = 1.0;
    if (a.isAnnotative())
        scale = KoDbImpText::scaleOf(a.currentData());
    carry(*this, sourceOf(*this, scale), blockTransform);
    return Tarn::eOk;
}
