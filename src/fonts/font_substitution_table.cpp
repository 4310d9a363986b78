// The process's one font substitution table.

#include "fonts/font_substitution_table.h"

namespace kodb {

KoDbFontSubstitutionTable& fontSubstitutionTable()
{
    static KoDbFontSubstitutionTable table;
    return table;
}

} // namespace kodb
