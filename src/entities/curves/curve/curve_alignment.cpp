/*
 * Answers, for a picked point, which point of an entity to align to and in which direction. For a
 * curve this is the closest point and the direction across the tangent there. Any other entity is
 * exploded, repeatedly if needed, into curves; each curve is asked through its own alignment
 * protocol, and the answer closest to the pick wins. The outputs are written only when an answer
 * has been found.
 */
#include <kodb/database/entities/alignment.h>
#include <kodb/database/entities/entity.h>
#include <kodb/entities/curves/curve.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/classes/rx_dictionary.h>
#include <kodb/runtime/classes/rx_system.h>

#include "database/entities/exploded_pieces.h"

#include <memory>
#include <vector>

Tarn::ErrorStatus KoDbCurveAlignment::getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths&,
                                                        const KoGePoint3d& pickPoint, const KoGeVector3d& viewDirection,
                                                        KoGePoint3d& point, KoGeVector3d& direction)
{
    const KoDbCurve* curve = KoDbCurve::cast(entity);
    if (!curve)
        return Tarn::eInvalidInput;
    KoGePoint3d closest;
    if (const Tarn::ErrorStatus status = curve->getClosestPointTo(pickPoint, closest, false); status != Tarn::eOk)
        return status;
    double param = 0.0;
    if (const Tarn::ErrorStatus status = curve->getParamAtPoint(closest, param); status != Tarn::eOk)
        return status;
    KoGeVector3d tangent;
    if (const Tarn::ErrorStatus status = curve->getFirstDeriv(param, tangent); status != Tarn::eOk)
        return status;
    // Only a curve that runs square to the view at this point gets an answer.
    if (!tangent.isPerpendicularTo(viewDirection))
        return Tarn::eNotImplementedYet;
    point = closest;
    // The direction is not normalized, as it carries the lengths of both vectors. View (0,0,1) and
    // tangent (2,0,0) give (0,2,0).
    direction = viewDirection.crossProduct(tangent);
    return Tarn::eOk;
}

namespace {

using Piece = std::unique_ptr<KoDbEntity>;

// Dimensions and texts are answered by their own alignments; they are not taken apart into curves.
bool keepsItsShape(const KoDbEntity& entity)
{
    for (const char16_t* name : {u"KoDbDimension", u"KoDbMText", u"KoDbText"}) {
        // The classes are looked up by name at run time, and one that is not registered is simply
        // passed over.
        const KoRxClass* kind = KoRxClass::cast(korxSysClasses()->getAt(name));
        if (kind && entity.isKindOf(kind))
            return true;
    }
    return false;
}

// The curves an entity comes apart into, exploding whatever else it gives until only curves are left.
void collectCurves(const KoDbEntity& entity, std::vector<Piece>& curves)
{
    KoArray<KoDbEntity*> pieces;
    // A failed explode may still have produced some pieces, which belong to this function and have
    // to be deleted.
    if (entity.explode(pieces) != Tarn::eOk) {
        kodb::deletePieces(pieces);
        return;
    }
    for (int i = 0; i < pieces.logicalLength(); ++i) {
        // Ownership is taken at once, so a piece that is not kept is deleted at the end of its
        // turn, after its own pieces have been collected.
        Piece piece(pieces[i]);
        if (!piece)
            continue;
        if (KoDbCurve::cast(piece.get()))
            curves.push_back(std::move(piece));
        else
            collectCurves(*piece, curves);
    }
}

} // namespace

Tarn::ErrorStatus KoDbEntAlignment::getAlignmentPoint(KoDbEntity* entity, const KoDbAlignmentPaths& paths,
                                                      const KoGePoint3d& pickPoint, const KoGeVector3d& viewDirection,
                                                      KoGePoint3d& point, KoGeVector3d& direction)
{
    if (!entity || keepsItsShape(*entity))
        return Tarn::eInvalidInput;
    std::vector<Piece> curves;
    collectCurves(*entity, curves);
    bool answered = false;
    double best = 1e100;
    for (const Piece& curve : curves) {
        auto* protocol = KoDbAlignment::cast(curve->queryX(KoDbAlignment::desc()));
        if (!protocol)
            continue;
        KoGePoint3d at;
        KoGeVector3d along;
        // Only an answer counts: a query that failed leaves no point worth comparing.
        if (protocol->getAlignmentPoint(curve.get(), paths, pickPoint, viewDirection, at, along) != Tarn::eOk)
            continue;
        const double distance = at.distanceTo(pickPoint);
        // The strict comparison keeps the first of two equally near curves.
        if (distance < best) {
            best = distance;
            point = at;
            direction = along;
            answered = true;
        }
    }
    return answered ? Tarn::eOk : Tarn::eNotImplementedYet;
}
