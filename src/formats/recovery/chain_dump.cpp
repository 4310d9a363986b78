// The diagnostic dump of the old entity chains of every block, written while a damaged drawing is recovered.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/handle.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/database/ids/stub.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/storage/files/afile.h>

#include <set>
#include <string>
#include <vector>

#include "blocks/records/entity_lists/space.h"
#include "database/core/database_imp.h"
#include "formats/recovery/recovery_state.h"
#include "symbols/tables/symbol_table_record_imp.h"

namespace kodb::recovery {
namespace {

std::u16string handleOrNil(KoDbObjectId id)
{
    if (id.isNull())
        return u"  nil  ";
    char16_t text[KoDbHandle::kTextCapacity];
    id.nonForwardedHandle().getIntoAsciiBuffer(text);
    return text;
}

void print(AFILE* file, const char16_t* format, const std::u16string& a = {}, const std::u16string& b = {},
           const std::u16string& c = {})
{
    (void)afprintf(file, format, a.c_str(), b.c_str(), c.c_str());
}

bool isChainEntity(const KoDbDatabase& database, KoDbObjectId id)
{
    KoDbObjectId scratch;
    return !id.isNull() && space::nextInOldChain(database, id.stub(), scratch);
}

// One direction of one chain. An entity printed before in this direction ends the walk: a chain that loops
// would otherwise be written for ever.
void traverse(AFILE* file, const KoDbDatabase& database, KoDbObjectId start, bool forward)
{
    print(file, forward ? u"\nForward Traversal (this, next, prev)\n" : u"\nBackward Traversal (this, next, prev)\n");
    std::set<KoDbStub*> printed;
    for (KoDbObjectId at = start; isChainEntity(database, at) && printed.insert(at.stub()).second;) {
        KoDbObjectId next;
        KoDbObjectId previous;
        (void)space::nextInOldChain(database, at.stub(), next);
        (void)space::previousInOldChain(database, at.stub(), previous);
        bool consistent = true;
        KoDbObjectId back;
        if (!previous.isNull())
            consistent = space::nextInOldChain(database, previous.stub(), back) && back == at;
        else if (!next.isNull())
            consistent = space::previousInOldChain(database, next.stub(), back) && back == at;
        if (!consistent)
            print(file, u"** Inconsistent Links At %s\n", handleOrNil(at));
        print(file, u"%s %s %s\n", handleOrNil(at), handleOrNil(next), handleOrNil(previous));
        at = forward ? next : previous;
    }
}

} // namespace

void dumpBlockChains(const KoDbDatabase& database, const char16_t* fileName)
{
    AFILE* file = AFILE::open(fileName, "w");
    if (!file)
        return;
    std::vector<KoDbStub*> stubs;
    KoDbHandleTableIterator iterator(KoDbImpDatabase::of(&database)->handleTable());
    for (iterator.start(); !iterator.done(); iterator.step())
        stubs.push_back(iterator.stub());
    for (KoDbStub* stub : stubs) {
        KoDbObject* object = stub->isForwarding() ? nullptr : stub->residentObject();
        auto* block = object ? KoDbBlockTableRecord::cast(object) : nullptr;
        KoDbSpace* list = block ? space::ownedSpaceOf(block) : nullptr;
        if (!list)
            continue;
        print(file, u"\nScanning BTR %s\n", block->recordImp()->name());
        // Backward from the last entity the block names, so that a chain broken in the middle shows both parts.
        traverse(file, database, list->getOldFirst(), true);
        traverse(file, database, list->getOldLast(), false);
        print(file, u"\nEnd Block Traversal\n\n");
    }
    (void)AFILE::close(file);
}

} // namespace kodb::recovery
