#pragma once

// The stored form of the framework's values: a 16-bit type code and the value of the four kinds it keeps.

#include <kodb/foundation/basics/error_status.h>

class KoDbEvalVariant;
class KoDbZsfFiler;
class KoDbZtxFiler;

namespace kodb::assoc {

/// A 16-bit integer is kept as a 32-bit one, which the form holds, so that it is not lost.
Tarn::ErrorStatus writeValue(KoDbZsfFiler* filer, const KoDbEvalVariant& value);
/// Empties the value first; another type code than the four leaves it empty.
Tarn::ErrorStatus readValue(KoDbZsfFiler* filer, KoDbEvalVariant& value);
Tarn::ErrorStatus writeValue(KoDbZtxFiler* filer, const KoDbEvalVariant& value);
/// Reads one item: group 1, 11, 40 or 90 gives its value, group 70 the empty value; another is refused.
Tarn::ErrorStatus readValue(KoDbZtxFiler* filer, KoDbEvalVariant& value);
/// Equal types and equal values: texts exactly, points within the global tolerance, reals within 1e-10.
bool valuesEqual(const KoDbEvalVariant& a, const KoDbEvalVariant& b);

} // namespace kodb::assoc
