#pragma once

// The provider of the entity sets that a boundary trace works through.

class KoDbSSet;
struct munched_set_tag;

/// Gives a boundary trace, before each attempt from a seed point, the set of entities to trace through. A host
/// that selects entities for the trace derives its own; the library's own provider selects nothing. The trace owns
/// its provider and deletes it when it ends, also when it gives up early.
class KoDbGetset
{
public:
    KoDbGetset() = default;
    virtual ~KoDbGetset();
    KoDbGetset(const KoDbGetset&) = delete;
    KoDbGetset& operator=(const KoDbGetset&) = delete;

    /// Called with the trace's selection set, its set of processed edges, 2 and a second selection set, into which
    /// the provider may put entities whose own loops join the result. Answers how it went: 117 breaks the trace
    /// off; the library's own provider does nothing and answers -1.
    virtual int munchset(KoDbSSet* set, munched_set_tag** processed, int mode, KoDbSSet* second);
};
