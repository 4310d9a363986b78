#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>

namespace kodb {

/// Opens an entity for write even on a locked layer, erases it and closes it, as emptying a block does to each of
/// its entities: kodbOpenObjectOnLockedLayerForWrite, erase(true) and close(), a closed entity in memory in one go
/// where KoDbImpObject::eraseAndClose takes it. The open's failure (eWrongObjectType for an object that is no
/// entity), else the erase's status.
Tarn::ErrorStatus eraseEntityOnLockedLayer(KoDbObjectId id);

} // namespace kodb
