#pragma once

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoDbEntity;
class KoDbZsfFiler;
class KoDbZtxFiler;
class KoGeEntity3d;
class KoGeTol;
class KoGeVector3d;

// The conversion of entities of the solid modeler into database entities: the way back of the bodies that curves,
// regions and solids give the modeler. The new entity is outside any database and belongs to the caller.

/// The entity that stands for a modeler entity: a line, circle, arc, ellipse or spline for a curve or edge; a
/// region for a planar face or region body; a solid for a solid body (with allowSolid, else a body); a body for
/// anything else with faces, or a wire. With consume the modeler entity is taken over (kept by the new entity or
/// deleted); without, it stays the caller's. Planar curves take the normal when it is given, reversing their own
/// when it points against it. With applyColor a curve takes the colour that the modeler entity carries. Null
/// when the entity stands for nothing (a consumed entity is then deleted too). Without the modeler the entity is
/// a curve of the geometry library (a KoGeCurve3d): a segment, circular or elliptical arc or NURBS curve becomes
/// the entity of its kind and an offset curve a spline within 0.001, the ellipses and splines keeping curves of
/// the geometry library; any other curve gives null.
KODB_API KoDbEntity* acisEntity2KoDbEntity2(bool usesModeler, ENTITY* entity, bool consume, bool allowSolid,
                                            const KoGeVector3d* normal, bool splineFlag, bool applyColor);
/// A polyline along a wire body whose straight and circular edges form one chain: a lightweight polyline in the
/// chain's plane (the normal given, or the chain's own), a 3D polyline for straight edges out of one plane. Without
/// the modeler the entity is a curve of the geometry library: the entity of its kind, else, for a composite of
/// such pieces, the polyline along them. Null for anything else.
KODB_API KoDbEntity* wireChainToPolyline(bool usesModeler, ENTITY* entity, const KoGeVector3d* normal);
/// The same without the colour.
KODB_API KoDbEntity* acisEntity2KoDbEntity(bool usesModeler, ENTITY* entity, bool consume, bool allowSolid,
                                           const KoGeVector3d* normal, bool splineFlag);

/// A new curve entity of the geometry curve's kind, outside any database and the caller's: a line, ray,
/// construction line, circle, arc, ellipse or spline, and a lightweight polyline for a composite of segments and
/// arcs in one plane. Planar kinds take the normal when one is given. eInvalidInput when the geometry is not a
/// curve, eNonPlanarEntity for a composite out of one plane; entity is null on any failure.
KODB_API Tarn::ErrorStatus convertGeCurveToEntity(const KoGeEntity3d* curve, KoDbEntity*& entity,
                                                  const KoGeVector3d* normal, const KoGeTol& tolerance);

/// Reads one modeler entity and converts it, a solid included. The read's failure is answered; a binary record
/// without an entity gives eIncompleteComplexObject, an entity that converts to nothing eInvalidInput. The object
/// type is that of the entity the caller wants (0 for any): with a 2D polyline's, a planar spline that the
/// spline-fit 2D polyline over its control points reproduces comes back as that polyline.
KODB_API Tarn::ErrorStatus convertEntityFromZsfFiler(KoDbZsfFiler* filer, std::uint16_t objectType,
                                                     KoDbEntity*& entity);
KODB_API Tarn::ErrorStatus convertEntityFromZtxFiler(KoDbZtxFiler* filer, std::uint16_t objectType,
                                                     KoDbEntity*& entity);
