#pragma once

class KoDbDatabase;
class KoDbDimension;
class KoGePoint3d;
class KoGeVector3d;

namespace kodb {

/// Shapes a three-point angular dimension of a grip to the angle at the centre o from p2 round to p1: its first
/// leg runs to p1, its second is a short stub of a sixteenth of the grip size towards p2, and its arc lies at the
/// offset given, halfway between. With p1 equal to p2 the dimension collapses to the point. With a database the
/// dimension takes its angle precision and units (surveyor's units become decimal degrees). False, changing
/// nothing, for another kind of dimension.
bool setupAngularDynamicDimension(KoDbDimension* dimension, const KoDbDatabase* database, const KoGePoint3d& o,
                                  const KoGePoint3d& p1, const KoGePoint3d& p2, double arcOffset, double gripSize);
/// The same for the angle at the centre o between a direction and the point p: the first leg is a stub along the
/// direction (a unit vector), the second a stub towards p, each a sixteenth of the grip size, and the arc runs
/// through the halfway direction at p's distance from the centre. The fourth number is not read.
bool setupAngularDynamicDimensionFromDirection(KoDbDimension* dimension, const KoDbDatabase* database,
                                               const KoGePoint3d& o, const KoGePoint3d& p,
                                               const KoGeVector3d& direction, double unused, double gripSize);

} // namespace kodb
