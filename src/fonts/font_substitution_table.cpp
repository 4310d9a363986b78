// The process's one font substitution table.

#include "fonts/font_substitution_table.h"

namespace kodb {

// Thread rule for this file: the text engine's, one thread at a time (fonts/shape_store.h).
KoDbFontSubstitutionTable& fontSubstitutionTable()
{
    static KoDbFontSubstitutionTable table;
    return table;
}

} // namespace kodb
