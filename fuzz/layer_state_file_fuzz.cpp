// Feeds any bytes to the layer-state import as an exported state file; a state that imports must restore, export
// and be deleted again.

#include <kodb/database/core/database.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/symbols/layer_states/layer_state_manager.h>

#include "fuzz_files.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    static KoDbDatabase* const database = new KoDbDatabase;
    KoDbLayerStateManager* states = kodbLayerStateManager(database);
    if (!states)
        return 0;
    const std::u16string input = kodbfuzz::writeInput("input.las", data, size);
    KoString name;
    if (states->importLayerState(input.c_str(), name) != Tarn::eOk)
        return 0;
    (void)states->restoreLayerState(name.kwszPtr());
    (void)states->exportLayerState(name.kwszPtr(), kodbfuzz::outputPath("again.las").c_str());
    (void)states->deleteLayerState(name.kwszPtr());
    return 0;
}
