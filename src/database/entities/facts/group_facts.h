#pragma once

#include <string>
#include <vector>

class KoDbObject;

namespace kodb {

/// The names of the groups that hold the object, in the order of its reactors, leaving out the groups that are
/// not accessible. Defined by the groups.
std::vector<std::u16string> listedGroupNames(const KoDbObject& object);

} // namespace kodb
