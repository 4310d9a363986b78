#pragma once

// What the tests of dimension graphics share: a drawing whose text draws with the font of known metrics (a text of
// n characters at height h is 0.75 n h wide and h high), the block of a dimension read back entity by entity, and
// style changes given to a dimension as its overrides.

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "text/entities/text_fixture.h"

#include <functional>
#include <string>
#include <vector>

namespace kodb::test {

using Lines = std::vector<std::string>;
using Style = std::function<void(KoDbDimStyleTableRecord&)>;

/// One line per entity of a block, in its order: lines, arcs, solids (three corners), arrowhead blocks (name,
/// position, rotation, scale), texts (contents, location, attachment); definition points are left out.
Lines blockContentsOf(KoDbObjectId blockId);

class DimensionLayoutTest : public TextTest
{
protected:
    /// Gives the dimension overrides for what the function changes in the drawing's current variables.
    void overrideStyle(KoDbDimension& dimension, const Style& style);
    /// Adds the dimension, restyles and edits it, rebuilds its block and answers the block's contents.
    Lines graphicsOf(KoDbDimension* made, const Style& style, const std::function<void(KoDbDimension&)>& edit = {});
};

} // namespace kodb::test
