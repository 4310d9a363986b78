#pragma once

#include <kodb/text/editor/layout_request.h>

class KoDbText;

namespace kodb::text {

/// What the editor needs to edit a single-line text in place: its text with its percent escapes, its look (style,
/// height, width factor, slant, colour) and where and how it stands (start point, direction, justification).
MTextLayoutRequest singleLineEditRequest(const KoDbText& text);

} // namespace kodb::text
