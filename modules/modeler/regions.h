#pragma once

// What the makers of regions and swept bodies share.

#include "naming.h"

#include <kodb/geometry/linear/point3d.h>

#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <cstdint>

struct ENTITY;

namespace modeler {

/// The wire of a path: a wire body, or one edge of a body or a free curve; a null wire otherwise.
TopoDS_Wire pathWire(ENTITY* path);
/// The wire through points with bulges in the xy plane; closed back to the first point when asked. Null when the
/// edges do not join.
TopoDS_Wire wireOfPoints(std::int32_t count, const KoGePoint3d* points, const double* bulges, bool close);
/// The planar face that a closed wire bounds; null for an open or non-planar wire.
TopoDS_Shape faceOfWire(const TopoDS_Wire& wire);
/// A point of a region's plane and its normal, as its first face faces.
bool regionPlane(const TopoDS_Shape& region, gp_Pnt& point, gp_Dir& normal);
/// The prism that a planar face sweeps along a direction square to it, its sides drafted about the face's plane: a
/// positive angle leans them in along the way. Null when the face is not planar or the draft fails. Given parts of
/// the face, they are carried to the prism: the face's to its two ends, its edges' to the ends' edges.
TopoDS_Shape draftedPrism(const TopoDS_Face& face, const gp_Dir& along, double length, double angle,
                          HeldParts* parts = nullptr);

} // namespace modeler
