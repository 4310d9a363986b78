#pragma once

#include <kodb/platform/export.h>

/// A host's document lock: changes to a database, its spaces, dictionaries and tables run on the thread that holds
/// it. A host that has one installs it; with one in place the library tells the user of long work on a drawing.
class KODB_API KoDbDocumentLockService
{
public:
    virtual ~KoDbDocumentLockService();
};

/// The host's document lock service; null when the host installed none.
KODB_API KoDbDocumentLockService* kodbHostLockService();
/// Installs the host's service, or none with null. The host keeps the service alive while it is installed.
KODB_API void kodbSetHostLockService(KoDbDocumentLockService* service);
