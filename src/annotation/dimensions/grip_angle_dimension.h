#pragma once

class KoDbDimension;
class KoGePoint3d;

namespace kodb {

/// Shapes a three-point angular dimension of a grip to the change of direction of the moving point g against where
/// it was, o, about the fixed point f: its arc at the distance given, its second leg a short stub of h / 16 towards
/// o; with the working drawing's angle units and precision (surveyor's units become decimal degrees). Other
/// dimensions are left as they are.
void updateGripAngleDimension(KoDbDimension* dimension, const KoGePoint3d& f, const KoGePoint3d& g,
                              const KoGePoint3d& o, double distance, double h);

} // namespace kodb
