#pragma once

#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

/// The protocol through which the host's command that copies properties from one entity onto others reaches a
/// class. The library registers the protocol only; the modules that implement it attach their own.
class KODB_API KoDbMatchProperties : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbMatchProperties);

public:
    ~KoDbMatchProperties() override;
};
