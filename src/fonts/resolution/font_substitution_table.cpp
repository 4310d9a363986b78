// The process's one font substitution table.

#include "fonts/font_substitution_table.h"

namespace kodb {

// Thread rule for this file: the host fills and reads it, one thread at a time; the text engine does not use it.
KoDbFontSubstitutionTable& fontSubstitutionTable()
{
    static KoDbFontSubstitutionTable table;
    return table;
}

} // namespace kodb
