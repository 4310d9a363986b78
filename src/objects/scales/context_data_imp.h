#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/objects/scales/object_context_data.h>

#include "database/objects/object_imp.h"

#include <cstdint>

/// The state of a context data behind its public object. Subclasses of other folders derive their state from
/// KoDbImpAnnotScaleObjectContextData.
class KoDbImpObjectContextData : public KoDbImpObject
{
public:
    explicit KoDbImpObjectContextData(KoDbObjectContextData* owner) : KoDbImpObject(owner) {}

    static KoDbImpObjectContextData* of(const KoDbObjectContextData* data)
    {
        return static_cast<KoDbImpObjectContextData*>(data->imp());
    }

    /// The sub-manager flags a data as its default; it keeps the flag in step with its choice.
    void setDefault(bool isDefault) { defaultData = isDefault; }

    bool modified = true;
    bool defaultData = false;
    /// Cleared while the fields are filed without the common object part.
    bool fileObjectPart = true;
    bool fileToExtensionDictionary = true;
    std::int32_t classVersion = 3;
};

class KoDbImpAnnotScaleObjectContextData : public KoDbImpObjectContextData
{
public:
    explicit KoDbImpAnnotScaleObjectContextData(KoDbAnnotScaleObjectContextData* owner)
        : KoDbImpObjectContextData(owner)
    {}

    static KoDbImpAnnotScaleObjectContextData* of(const KoDbAnnotScaleObjectContextData* data)
    {
        return static_cast<KoDbImpAnnotScaleObjectContextData*>(data->imp());
    }

    KoDbObjectId scaleId;
};
