/*
 * Gathers the block reference classes and the extensions attached to KoDbBlockReference into the
 * one table that blockReferencesClassTable() hands out.
 */
#include "blocks/references/reference_classes.h"

#include <kodb/blocks/references/block_reference.h>
#include <kodb/blocks/references/block_reference_context.h>
#include <kodb/database/entities/alignment.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/paper_orientation.h>

namespace kodb {
namespace {

constexpr auto kBlockReferenceClasses = classList<Numbered<KoDbBlockReference, 7>, Numbered<KoDbMInsertBlock, 8>,
                                                  KoDbBlkRefObjectContextData, KoDbObjectContextBlkRefPE>;

// Each entry names the extended class, the protocol it answers to and the class that implements
// it. KoDbObjectContextBlkRefPE is also in the class list above; the other three implementations
// appear only here.
const ExtensionEntry kBlockReferenceExtensions[] = {
    KODB_EXTENSION(KoDbBlockReference, KoDbAnnotativeObjectPE, KoDbAnnoEntityPE),
    KODB_EXTENSION(KoDbBlockReference, KoDbObjectContextInterface, KoDbObjectContextBlkRefPE),
    KODB_EXTENSION(KoDbBlockReference, KoDbPaperOrientationPE, KoDbPaperOrientBlkRefPE),
    KODB_EXTENSION(KoDbBlockReference, KoDbAlignment, KoDbBlockRefAlignment),
};

} // namespace

KODB_FOLDER_TABLE(blockReferencesClassTable, kBlockReferenceClasses, kBlockReferenceExtensions)

} // namespace kodb
