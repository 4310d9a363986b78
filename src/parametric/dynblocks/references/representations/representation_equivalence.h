#pragma once

// The library's own equivalence reactor of block references, and the questions that the representation code asks
// of every equivalence reactor.

#include <kodb/foundation/basics/error_status.h>
#include <kodb/parametric/dynblocks/block_representation.h>

#include <vector>

/// Two references are equivalent when both show representations and keep equal values and histories; a reference
/// needs a representation while its block is a dynamic one; after a rebuild it is evaluated again from what it
/// keeps.
class KoDbImpBlockRepresentationEquivalence : public KoDbBlockRepresentationEquivalence
{
    KORX_DECLARE_MEMBERS(KoDbImpBlockRepresentationEquivalence);

public:
    KoDbImpBlockRepresentationEquivalence();
    ~KoDbImpBlockRepresentationEquivalence() override;

    bool isEquivalent(const KoDbBlockReference* first, const KoDbBlockReference* second) const override;
    /// eIllegalReplacement when the reference's history does not apply to its definition any longer.
    Tarn::ErrorStatus checkReplacement(KoDbBlockReference* reference) override;
    bool isApplicable(const KoDbBlockReference* reference) const override;
};

namespace kodb::dynblocks {

/// The equivalence reactors attached to KoDbBlockReference, in the order they were added.
std::vector<KoDbBlockRepresentationEquivalence*> equivalenceReactors();
/// Whether any reactor says that the reference needs a representation; false with none.
bool needsRepresentation(const KoDbBlockReference* reference);
/// Whether every reactor calls the two references equivalent; true with none.
bool areEquivalent(const KoDbBlockReference* first, const KoDbBlockReference* second);
/// Asks every reactor to evaluate the reference again: the first failure, stopping at eIllegalReplacement.
Tarn::ErrorStatus checkReplacement(KoDbBlockReference* reference);
/// Lets the attributes of the reference that keep their place in the block follow the definitions of their tags
/// in the block that the reference shows now, keeping their values.
Tarn::ErrorStatus carryAttributesOver(KoDbBlockReference* reference);

} // namespace kodb::dynblocks
