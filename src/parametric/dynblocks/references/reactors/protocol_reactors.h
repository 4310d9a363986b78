#pragma once

// The protocol reactors that dynamic blocks attach to the classes of blocks and references while the library
// runs.

namespace kodb::dynblocks {

/// Adds the insertion points of dynamic blocks to KoDbBlockTableRecord, and the equivalence and grip reactors to
/// KoDbBlockReference.
void attachProtocolReactors();
/// Takes them off again and deletes them; nothing when they are not attached.
void detachProtocolReactors();
/// The list of KoDbBlockReference's equivalence reactors, found once when they were attached; null before and
/// after.
class KoRxProtocolReactorList* attachedEquivalenceList();

} // namespace kodb::dynblocks
