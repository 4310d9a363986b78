#pragma once

class KoRxClass;

namespace kodb {

/// Whether an open for read and its close leave a resting object of this class as it was (an object rests when
/// KoDbImpObject::readableInPlace says so): the simple entities of the library, whose open and close hooks are the
/// entity's own and act only on a write. Such an object may be read in place instead.
bool readOpenIsInert(const KoRxClass* objectClass);

} // namespace kodb
