// Feeds a drawing that holds dynamic blocks to the readers and then to the blocks' graphs: the first byte picks the
// form (even: a drawing file, odd: an exchange file), the rest is the file. A drawing that reads has every node of
// every block's graph opened and asked for its name, alert and instance data, every reference of model space asked
// for its dynamic properties, each real property set one higher (which evaluates the graph on the reference), and
// is saved again in both forms: damaged graphs, connections, selections and tables must give statuses, never a hang
// or a crash.

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/parametric/dynblocks/block_element.h>
#include <kodb/parametric/dynblocks/dyn_block_reference.h>
#include <kodb/parametric/evaluation/eval_graph.h>
#include <kodb/runtime/host/host_services.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr const char16_t* kGraphKey = u"TARN_ENHANCEDBLOCK";

// Opens every node of the block's graph and asks each element what it holds.
void walkGraph(KoDbObjectId blockId)
{
    KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForRead);
    if (block.status() != Tarn::eOk)
        return;
    KoDbEvalGraph* graph = nullptr;
    if (KoDbEvalGraph::getGraph(block.object(), kGraphKey, graph, KoDb::kForRead) != Tarn::eOk || !graph)
        return;
    KoArray<std::uint32_t> nodes;
    (void)graph->getAllNodes(nodes);
    for (int i = 0; i < nodes.length(); ++i) {
        KoDbObject* node = nullptr;
        if (graph->getNode(nodes[i], KoDb::kForRead, node) != Tarn::eOk || !node)
            continue;
        if (const auto* element = KoDbBlockElement::cast(node)) {
            (void)element->name();
            (void)element->alertState();
            if (element->hasInstanceData()) {
                resbuf* data = nullptr;
                if (element->saveInstanceData(data) == Tarn::eOk)
                    (void)koutRelRb(data);
            }
        }
        if (!node->objectId().isNull())
            (void)node->close();
    }
    if (!graph->objectId().isNull())
        (void)graph->close();
}

// Reads every dynamic property of the reference and sets each real one a little higher.
void editReference(KoDbObjectId referenceId)
{
    KoDbDynBlockReference dynamic(referenceId);
    if (!dynamic.isDynamicBlock())
        return;
    KoArray<KoDbDynBlockReferenceProperty> properties;
    dynamic.getBlockProperties(properties);
    for (int i = 0; i < properties.length(); ++i) {
        KoArray<KoDbEvalVariant> allowed;
        (void)properties[i].getAllowedValues(allowed);
        const KoDbEvalVariant value = properties[i].value();
        if (value.type() == KoDbEvalVariant::kReal && !properties[i].readOnly())
            (void)properties[i].setValue(KoDbEvalVariant(value.real() + 1.0));
    }
}

std::vector<KoDbObjectId> referencesOf(KoDbDatabase& database)
{
    std::vector<KoDbObjectId> references;
    KoDbObjectPointer<KoDbBlockTableRecord> space(database.currentSpaceId(), KoDb::kForRead);
    if (space.status() != Tarn::eOk)
        return references;
    KoDbBlockTableRecordIterator* iterator = nullptr;
    if (space->newIterator(iterator) != Tarn::eOk)
        return references;
    for (; !iterator->done(); iterator->step()) {
        KoDbObjectId id;
        if (iterator->getEntityId(id) == Tarn::eOk)
            references.push_back(id);
    }
    delete iterator;
    return references;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    if (size < 1)
        return 0;
    const bool exchange = (data[0] & 1) != 0;
    const std::u16string input = kodbfuzz::writeInput(exchange ? "input.ztx" : "input.zsf", data + 1, size - 1);
    KoDbDatabase database(false, true);
    const Tarn::ErrorStatus read =
        exchange ? database.ztxIn(input.c_str()) : database.readZsfFile(input.c_str(), KoDbDatabase::kOpenReadShareAll);
    if (read != Tarn::eOk)
        return 0;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    host->setWorkingDatabase(&database);
    for (const KoDbObjectId block : kodbfuzz::blockIdsOf(database))
        walkGraph(block);
    for (const KoDbObjectId reference : referencesOf(database)) {
        KoDbObjectPointer<KoDbBlockReference> plain(reference, KoDb::kForRead);
        if (plain.status() != Tarn::eOk)
            continue;
        (void)plain.close();
        editReference(reference);
    }
    (void)database.saveAs(kodbfuzz::outputPath("again.zsf").c_str(), true, KoDb::kZsfCurrent);
    (void)database.ztxOut(kodbfuzz::outputPath("again.ztx").c_str());
    host->setWorkingDatabase(nullptr);
    return 0;
}
