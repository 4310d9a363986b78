#pragma once

#include <kodb/platform/export.h>
#include <kodb/text/editor/layout_request.h>

class KoDbMText;
class KoDbText;

namespace kodb::text {

/// What the in-place editor needs to edit an MText: its contents, look, place, size and columns at its current
/// annotation scale, and its background mask, laid out in its own drawing.
KODB_API MTextLayoutRequest mtextEditRequest(const KoDbMText& mtext);

/// What the editor needs to edit a single-line text in place: its text with its percent escapes, its look (style,
/// height, width factor, slant, colour) and where and how it stands (start point, direction, justification).
KODB_API MTextLayoutRequest singleLineEditRequest(const KoDbText& text);

} // namespace kodb::text
