#pragma once

// Points, vectors and transforms between the library's types and the kernel's.

#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

namespace modeler {

inline gp_Pnt toPnt(const KoGePoint3d& p)
{
    return {p.x, p.y, p.z};
}

inline gp_Vec toVec(const KoGeVector3d& v)
{
    return {v.x, v.y, v.z};
}

inline KoGePoint3d toPoint(const gp_Pnt& p)
{
    return {p.X(), p.Y(), p.Z()};
}

inline KoGeVector3d toVector(const gp_XYZ& v)
{
    return {v.X(), v.Y(), v.Z()};
}

/// The rigid or scaling part of a matrix as a kernel transform; false for a matrix that the kernel cannot take
/// as one (shear, non-uniform scale, projection), which needs a general transform.
bool toTrsf(const KoGeMatrix3d& matrix, gp_Trsf& transform);

/// Whether a matrix takes shapes to shapes: its entries finite, its last row 0 0 0 1 and its linear part
/// invertible. A singular matrix flattens a body into one without volume that no undo can take back; the kernel
/// has no use for a projective row.
bool movesShapes(const KoGeMatrix3d& matrix);

} // namespace modeler
