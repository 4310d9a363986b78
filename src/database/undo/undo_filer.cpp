#include "database/undo/undo_filer.h"

#include <kodb/runtime/classes/rx_registration.h>

KORX_NO_CONS_DEFINE_MEMBERS(KoDbZsfUndoFiler, KoDbZsfCopyFiler)

KoDbZsfUndoFiler::KoDbZsfUndoFiler(std::uint16_t code) : mCode(code) {}

Tarn::ErrorStatus KoDbZsfUndoFiler::zsfVersion(KoDb::KoDbZsfVersion& version,
                                               KoDb::MaintenanceReleaseVersion& maintenance) const
{
    version = KoDb::kZsfCurrent;
    maintenance = KoDb::kMReleaseCurrent;
    return Tarn::eOk;
}
