#pragma once

#include <string>

class KoDbObject;

namespace kodb {

/// The object's classification tag of the key that its drawing's schema file names (the file's name without
/// folders and extension); empty when the schema has no file or the object no such tag. Defined by the
/// classification.
std::u16string listedClassificationTag(const KoDbObject& object);

} // namespace kodb
