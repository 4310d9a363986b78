#pragma once

#include <kodb/platform/export.h>

class KoRxDynamicLinker;
class KoRxGenHand;
struct RxKDSAppTableEntryType;

/// What a host with a command line gives the runtime for the modules' entries in its application table. Every
/// operation does nothing here.
class KODB_API korxTarnHookData
{
public:
    virtual ~korxTarnHookData();
    /// Makes an entry current; answers the one before.
    virtual RxKDSAppTableEntryType* setGApp(RxKDSAppTableEntryType* entry) = 0;
    virtual RxKDSAppTableEntryType* getGApp() = 0;
    virtual void relGApp() = 0;
    /// Releases the commands that a module registered, before it goes.
    virtual void releaseCmdObjects(KoRxGenHand* record) = 0;
    virtual void clearRxCommand() = 0;
    virtual void initRXKDSApp(const char16_t* name) = 0;
};

/// Installs the host's hooks (null removes them); the library does not own them.
KODB_API void initializeKoRx(korxTarnHookData* hooks);
KODB_API korxTarnHookData* korxHooks();
/// Each forwards to the hook of its name; without hooks the getters answer null and the others do nothing.
KODB_API RxKDSAppTableEntryType* korx_SetGApp(RxKDSAppTableEntryType* entry);
KODB_API RxKDSAppTableEntryType* korx_GetGApp();
KODB_API void korx_relGApp();
KODB_API void korx_releaseCmdObjects(KoRxGenHand* record);
KODB_API void korx_clearRxCommand();
KODB_API void korx_initRXKDSApp(const char16_t* name);

/// The library's own settings key, "SOFTWARE\Corvanex\Plexibase\R17.<minor>".
KODB_API const char16_t* korxPlexibaseRegistryKey();
/// The keys under which application names are redirected, of the product and of the library.
KODB_API const char16_t* tarnRedirectRegPath();
KODB_API const char16_t* objectRedirectPbxRegPath();
/// The separator of settings paths.
KODB_API extern const char16_t* const SLASH;
/// The text stored under a value of the application's redirection key, the product's before the library's and the
/// user's before the machine's, on the runtime heap: the caller releases it with koutDelBuffer (or free), and a
/// text it passes in is released first. False, with a null result, when there is none.
KODB_API bool korxGetRedirectedAppName(const char16_t* appName, const char16_t* valueName, char16_t*& redirected);

KODB_API KoRxDynamicLinker* newKoRxDynamicLinker();
KODB_API KoRxGenHand* newKoRxGenHand();
