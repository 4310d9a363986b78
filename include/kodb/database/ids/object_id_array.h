#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>

/// A list of object ids, as the notices of external-reference commands hand them to reactors.
class KoDbObjectIdArray : public KoArray<KoDbObjectId>
{
public:
    using KoArray<KoDbObjectId>::KoArray;
};
