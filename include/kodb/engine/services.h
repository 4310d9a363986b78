#pragma once

#include <kodb/runtime/classes/rx_service.h>

class KoDbImpObject;
class KoDbOleFrame;
class KoDbOle2Frame;

/// The library's services object: the one instance stands in the service dictionary under "KoDbServices" from
/// start-up to shut-down, and kodbServices answers it. Modules built with the library make and free
/// implementation objects through it, so that they come from the library's own allocator.
class KODB_API KoDbServices : public KoRxService
{
    KORX_DECLARE_MEMBERS(KoDbServices);

    ~KoDbServices() override;

    /// Deletes the object; a null one is passed over.
    virtual void deleteImpObject(KoDbImpObject* object);
    /// The implementation objects of the OLE frames; null when none can be made.
    virtual KoDbImpObject* newImpOleFrame(KoDbOleFrame* frame);
    virtual KoDbImpObject* newImpOle2Frame(KoDbOle2Frame* frame);
};

/// The services object; null before start-up and after shut-down.
KODB_API KoDbServices* kodbServices();
