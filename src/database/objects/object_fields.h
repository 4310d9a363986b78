#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbObject;
class KoDbZsfFiler;

namespace kodb {

/// The common fields of every object (owner, persistent reactors, extension dictionary) into a form of the writes
/// of filer_writes.h, as KoDbObject::zsfOutFields writes them: for a class whose own fields go after them into the
/// same form, without choosing the form again. Defined for kodb::FilerWrites, kodb::MemoryFilerWrites and
/// kodb::UndoFilerRun; `filer` is the filer the form writes into.
template <class Writes>
Tarn::ErrorStatus writeObjectFields(const KoDbObject& object, KoDbZsfFiler* filer, Writes& out);

} // namespace kodb
