#pragma once

#include <cstdint>

struct KoDbViewDefinition;
class KoDbImpViewportTableRecord;

namespace kodb {

/// Receives one finding of a check: the value's name, what is wrong with it, and the value that a fix sets.
using ViewFindingReport = void (*)(void* context, const char16_t* name, const char16_t* fault, const char16_t* repair);

/// The checks of the common view data: height, width, direction, twist, lens length, default lighting type,
/// brightness and contrast. With `fix` each fault gets its default. Answers the number of findings.
std::int32_t checkViewDefinition(KoDbViewDefinition& view, bool fix, ViewFindingReport report, void* context);

/// The checks of a tiled viewport's own fields: corners (a record of a configuration of several, whose corners
/// are invalid, is reported for deletion and `erase` set), snap angle and the snap and grid increments.
std::int32_t checkViewportFields(KoDbImpViewportTableRecord& viewport, bool hasNamesake, bool fix, bool& erase,
                                 ViewFindingReport report, void* context);

} // namespace kodb
