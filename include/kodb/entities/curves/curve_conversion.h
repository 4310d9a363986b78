#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

class KoDbCurve;
class KoGeCurve3d;
class KoGeTol;
class KoGeVector3d;

/// Fills a curve entity from a curve of the geometry library: a full circle fills a KoDbCircle, an arc a KoDbArc,
/// a segment a KoDbLine, a ray a KoDbRay, an unbounded line a KoDbXline. The entity must be of that class or one
/// derived from it (else eWrongObjectType, changing nothing) and open for write. A normal, when given, is the
/// plane normal the entity takes (circles, arcs, lines). eNotImplementedYet for a kind without an entity here.
KODB_API Tarn::ErrorStatus kodbAssignGelibCurveToKoDbCurve(const KoGeCurve3d& curve, KoDbCurve* target,
                                                           const KoGeVector3d* normal, const KoGeTol& tolerance);
/// The same into a new entity of the matching class, outside any database, which the caller owns; target is
/// null on failure.
KODB_API Tarn::ErrorStatus kodbConvertGelibCurveToKoDbCurve(const KoGeCurve3d& curve, KoDbCurve*& target,
                                                            const KoGeVector3d* normal, const KoGeTol& tolerance);
/// The curve of an entity as a new curve of the geometry library, which the caller owns: a segment, circle, arc,
/// ellipse, spline, ray or unbounded line, and for the polylines a composite of their segments (a fitted one its
/// spline). eInvalidInput for a null curve; eNotApplicable for a curve without such a form; result is null on
/// failure.
KODB_API Tarn::ErrorStatus kodbConvertKoDbCurveToGelibCurve(const KoDbCurve* curve, KoGeCurve3d*& result,
                                                            const KoGeTol& tolerance);
