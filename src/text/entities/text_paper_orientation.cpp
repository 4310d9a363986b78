// A paper-oriented text seen through a turned viewport is turned with it, so that it reads as on the sheet.

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/objects/scales/paper_orientation.h>
#include <kodb/text/entities/mtext.h>
#include <kodb/text/entities/text.h>

namespace {

// The world's axes placed at the base point are carried onto the viewport's, after the text's own rotation about
// the viewport's z axis is taken out.
KoGeMatrix3d paperTurn(const KoGePoint3d& base, double rotation, const KoGeVector3d& x, const KoGeVector3d& y,
                       const KoGeVector3d& z)
{
    KoGeMatrix3d align;
    (void)align.setToAlignCoordSys(base, KoGeVector3d::kXAxis, KoGeVector3d::kYAxis, KoGeVector3d::kZAxis, base, x, y,
                                   z);
    return align * KoGeMatrix3d::rotation(-rotation, z, base);
}

} // namespace

Tarn::ErrorStatus KoDbPaperOrientTextPE::applyPaperOrientationTransform(KoDbObject* object,
                                                                        const KoDbViewport* viewport) const
{
    KoDbText* text = object ? KoDbText::cast(object) : nullptr;
    KoGeVector3d x, y, z;
    if (!text || getViewportTransform(viewport, x, y, z) != Tarn::eOk)
        return Tarn::eInvalidInput;
    return text->transformBy(paperTurn(text->position(), text->rotation(), x, y, z));
}

Tarn::ErrorStatus KoDbPaperOrientMTextPE::applyPaperOrientationTransform(KoDbObject* object,
                                                                         const KoDbViewport* viewport) const
{
    KoDbMText* mtext = object ? KoDbMText::cast(object) : nullptr;
    KoGeVector3d x, y, z;
    if (!mtext || getViewportTransform(viewport, x, y, z) != Tarn::eOk)
        return Tarn::eInvalidInput;
    return mtext->transformBy(paperTurn(mtext->location(), mtext->rotation(), x, y, z));
}
