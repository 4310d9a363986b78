#pragma once

#include <kodb/foundation/basics/error_status.h>

namespace kodb {

/// The name test of a view category (DEFAULTVIEWCATEGORY): a symbol name with extended names allowed; eOk or the
/// name test's status. Defined by the symbol tables.
Tarn::ErrorStatus checkViewCategoryName(const char16_t* name);

} // namespace kodb
