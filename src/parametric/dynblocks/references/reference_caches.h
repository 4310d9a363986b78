#pragma once

// The process-wide caches of dynamic-block evaluation, emptied when the library ends.

namespace kodb::dynblocks {

/// Forgets the contexts of references in a database.
void clearReferenceContextCache();
/// Forgets the context and the history kept for a reference in no database.
void clearNonDbContextCache();
/// Empties the cache of representation entities and frees its watcher, and drops the index of representations.
void clearRepresentationEntityCache();

} // namespace kodb::dynblocks
