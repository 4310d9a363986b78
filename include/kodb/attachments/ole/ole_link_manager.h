#pragma once

#include <kodb/database/objects/object_reactor.h>
#include <kodb/platform/export.h>
#include <kodb/platform/interop/com_interfaces.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObject;
class KoDbSubentId;

/// Remembers, for a database, an object or a sub-entity of an object, the automation object that stands for it, so
/// that automation code finds its wrapper again from the database side. The links live in transient reactors of
/// the database or object; the pointers are kept as given, with no references taken.
class KODB_API KoAxOleLinkManager
{
public:
    virtual ~KoAxOleLinkManager();

    /// The linked automation object, or null.
    virtual IUnknown* GetIUnknown(KoDbObject* object, const KoDbSubentId& subentId) = 0;
    virtual IUnknown* GetIUnknown(KoDbDatabase* database) = 0;
    virtual IUnknown* GetIUnknown(KoDbObject* object) = 0;
    /// Links the automation object; null takes the link away. 1 on success, 0 when no reactor could be made.
    virtual int SetIUnknown(KoDbObject* object, const KoDbSubentId& subentId, IUnknown* unknown) = 0;
    virtual int SetIUnknown(KoDbDatabase* database, IUnknown* unknown) = 0;
    virtual int SetIUnknown(KoDbObject* object, IUnknown* unknown) = 0;
    /// The dispatch object of the database's document, and its link.
    virtual IDispatch* GetDocIDispatch(KoDbDatabase* database) = 0;
    virtual int SetDocIDispatch(KoDbDatabase* database, IDispatch* dispatch) = 0;
};

/// The process's link manager.
class KODB_API CKoAxOleLinkManager : public KoAxOleLinkManager
{
public:
    IUnknown* GetIUnknown(KoDbObject* object, const KoDbSubentId& subentId) override;
    IUnknown* GetIUnknown(KoDbDatabase* database) override;
    IUnknown* GetIUnknown(KoDbObject* object) override;
    int SetIUnknown(KoDbObject* object, const KoDbSubentId& subentId, IUnknown* unknown) override;
    int SetIUnknown(KoDbDatabase* database, IUnknown* unknown) override;
    int SetIUnknown(KoDbObject* object, IUnknown* unknown) override;
    IDispatch* GetDocIDispatch(KoDbDatabase* database) override;
    int SetDocIDispatch(KoDbDatabase* database, IDispatch* dispatch) override;
};

/// Thread rule: the one instance is used on the host's thread only; it holds no state of its own.
KODB_API extern CKoAxOleLinkManager gOleLinkManager;

/// The address of gOleLinkManager.
KODB_API KoAxOleLinkManager* KoAxGetOleLinkManager();

/// The base of reactors through which an embedded item hears that an object was activated, changed or
/// deactivated. Every notification does nothing here.
class KODB_API KoDbOleClienItemReactor : public KoDbObjectReactor
{
    KORX_DECLARE_MEMBERS(KoDbOleClienItemReactor);

public:
    virtual void OnActivate(const KoDbObjectId& id);
    virtual void OnChange(const KoDbObjectId& id, int kind, std::uint32_t detail);
    virtual void OnDeactivate(const KoDbObjectId& id);

protected:
    KoDbOleClienItemReactor() = default;
};
