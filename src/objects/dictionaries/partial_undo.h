#pragma once

#include <cstdint>

class KoDbImpObject;
class KoDbZsfFiler;
class KoRxClass;

namespace kodb {

/// Whether a change of the object is written as a partial-undo record now: the object is in a database that
/// records undo, its own recording is on, it is neither new nor being cancelled, and its open has an undo filer.
bool isUndoRecordingActive(const KoDbImpObject& object);

/// Starts a partial-undo record of the class with the step code and hands out the filer for its operands; null
/// when nothing is being recorded.
KoDbZsfFiler* startPartialUndo(const KoDbImpObject& object, KoRxClass* recordClass, std::int16_t step);

} // namespace kodb
