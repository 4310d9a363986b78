// What the find service of the text layer needs of a dimension: its user text, read and written.
#include <kodb/annotation/dimensions/dimension.h>

#include "text/markup/text_find_targets.h"

namespace kodb::textfind {

bool isDimension(const KoDbEntity& entity)
{
    return entity.isKindOf(KoDbDimension::desc());
}

Tarn::ErrorStatus dimensionText(const KoDbEntity& dimension, std::u16string& text)
{
    text.clear();
    const auto* opened = KoDbDimension::cast(&dimension);
    if (!opened)
        return Tarn::eNotThatKindOfClass;
    text = opened->dimensionText();
    return Tarn::eOk;
}

Tarn::ErrorStatus setDimensionText(KoDbEntity& dimension, const std::u16string& text)
{
    auto* opened = KoDbDimension::cast(&dimension);
    return opened ? opened->setDimensionText(text.c_str()) : Tarn::eNotThatKindOfClass;
}

} // namespace kodb::textfind
