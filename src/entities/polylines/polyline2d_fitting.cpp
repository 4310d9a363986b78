// The kinds of a 2D polyline: straightening takes a fit away, the fits make generated vertices.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include "entities/polylines/polyline2d_imp.h"

#include <vector>

// Generated vertices go: erased in a database, where a later fit may bring them back, and deleted outside one.
// Control vertices become ordinary vertices again.
Tarn::ErrorStatus KoDb2dPolyline::straighten()
{
    assertWriteEnabled();
    KoDbImp2dPolyline* p = poly2dImp();
    // Read before the walk, because the flag decides below whether the remaining vertices lose
    // their bulges: a spline fit has them zeroed, any other kind keeps what is stored.
    const bool wasSpline = (p->flags & KoDbImp2dPolyline::kSplineFit) != 0;
    std::vector<KoDbEntity*> gone;
    Tarn::ErrorStatus failure = Tarn::eOk;
    const Tarn::ErrorStatus walked =
        kodb::polylines::forEachVertex(*p, KoDb::kForWrite, [&](KoDbEntity& e, KoDbObjectId id) {
            KoDb2dVertex* vertex = KoDb2dVertex::cast(&e);
            if (!vertex)
                return true;
            KoDbImp2dVertex* v = vertex->vertex2dImp();
            const KoDb::Vertex2dType type = v->vertexType();
            if (type == KoDb::k2dSplineFitVertex || type == KoDb::k2dCurveFitVertex) {
                // A null id means the vertex lives outside a database. It is only noted here,
                // since deleting it now would take the object away from under the running walk.
                if (id.isNull()) {
                    gone.push_back(&e);
                } else {
                    failure = e.erase(true);
                    if (failure != Tarn::eOk)
                        return false;
                }
                return true;
            }
            v->setVertexType(KoDb::k2dVertex);
            if (wasSpline)
                v->storeBulge(0.0);
            return true;
        });
    // Each vertex leaves the list before it is deleted, so the list never holds a dangling
    // pointer. This runs even when the walk stopped early.
    for (KoDbEntity* e : gone) {
        (void)p->removeSubEntity(e);
        delete e;
    }
    if (walked != Tarn::eOk)
        return walked;
    // Returning false from the visitor only stops the walk, so a failed erase is carried out in a
    // variable of its own. The stored type changes only when both are eOk.
    if (failure != Tarn::eOk)
        return failure;
    return p->storePolyType(KoDb::k2dSimplePoly);
}

Tarn::ErrorStatus KoDb2dPolyline::convertToPolyType(KoDb::Poly2dType type)
{
    switch (type) {
    case KoDb::k2dSimplePoly: return straighten();
    case KoDb::k2dFitCurvePoly: return curveFit();
    case KoDb::k2dQuadSplinePoly:
    case KoDb::k2dCubicSplinePoly: {
        KoDbDatabase* database = this->database();
        return splineFit(type, database ? database->splinesegs() : 8);
    }
    default: return Tarn::eInvalidInput;
    }
}

Tarn::ErrorStatus KoDb2dPolyline::curveFit()
{
    return Tarn::eNotImplementedYet;
}

Tarn::ErrorStatus KoDb2dPolyline::splineFit()
{
    KoDbDatabase* database = this->database();
    // Outside a database the fit is cubic with 8 segments. Inside one, a splinetype of 5 selects
    // quadratic and every other value cubic, and a segment count of 0 is replaced by 8.
    const std::int16_t segments = database ? database->splinesegs() : 8;
    const bool quadratic = database && database->splinetype() == 5;
    return splineFit(quadratic ? KoDb::k2dQuadSplinePoly : KoDb::k2dCubicSplinePoly, segments == 0 ? 8 : segments);
}

Tarn::ErrorStatus KoDb2dPolyline::splineFit(KoDb::Poly2dType, std::int16_t)
{
    return Tarn::eNotImplementedYet;
}
