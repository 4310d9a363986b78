/*
 * Answers by looking a class descriptor up in a fixed list, with no state kept and no object
 * opened.
 */
#include "operations/composition/inert_reads.h"

#include <kodb/blocks/records/block_markers.h>
#include <kodb/entities/curves/arc.h>
#include <kodb/entities/curves/circle.h>
#include <kodb/entities/curves/ellipse.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/curves/ray.h>
#include <kodb/entities/curves/xline.h>
#include <kodb/entities/planar/face.h>
#include <kodb/entities/planar/point.h>
#include <kodb/entities/planar/shape.h>
#include <kodb/entities/planar/solid.h>
#include <kodb/entities/planar/trace.h>

namespace kodb {

// Descriptors are compared by address, not with isDerivedFrom, so a class derived from KoDbLine
// gets false: it may override the open and close hooks that the answer depends on.
bool readOpenIsInert(const KoRxClass* objectClass)
{
    // The markers that begin and end a block's entities, and a reference's attributes, are of them too.
    for (const KoRxClass* inert :
         {KoDbLine::desc(), KoDbCircle::desc(), KoDbArc::desc(), KoDbEllipse::desc(), KoDbRay::desc(),
          KoDbXline::desc(), KoDbPoint::desc(), KoDbFace::desc(), KoDbSolid::desc(), KoDbTrace::desc(),
          KoDbShape::desc(), KoDbBlockBegin::desc(), KoDbBlockEnd::desc(), KoDbSequenceEnd::desc()})
        if (objectClass == inert)
            return true;
    // A class outside the list counts as not inert, so its objects do not qualify for reading in
    // place.
    return false;
}

} // namespace kodb
