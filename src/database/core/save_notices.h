#pragma once

#include <kodb/foundation/basics/error_status.h>

class KoDbDatabase;

namespace kodb {

class HeldException;

/// Tells the event listeners that a save begins, as KoDbEventImp::sendBeginSave does, but keeps a listener's
/// exception in `held` rather than letting it go: the save flags are cleared and a veto is answered (and those who
/// heard are told that the save ends) all the same, so that the save can go on or stop as the listeners decided
/// and the exception can follow once it is done.
Tarn::ErrorStatus sendBeginSaveHolding(KoDbDatabase* database, const char16_t* intendedName, HeldException& held);

} // namespace kodb
