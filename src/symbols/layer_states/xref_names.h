#pragma once

#include <string>
#include <vector>

class KoDbDatabase;

namespace kodb {

/// The names of the external references of a drawing, nested ones too, each made a valid symbol name as binding
/// makes it; empty without references or drawing. Defined with the external references.
std::vector<std::u16string> xrefFilterNames(KoDbDatabase* database);

} // namespace kodb
