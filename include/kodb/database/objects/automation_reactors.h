#pragma once

#include <kodb/database/entities/subent_path.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/database/objects/object_reactor.h>
#include <kodb/platform/interop/com_interfaces.h>

/// The events that an automation object standing for a database object hears, through the interface that its
/// id names.
struct KoAxObjectEvents : IUnknown
{
    static constexpr kodb::platform::Guid kInterfaceId{
        0x5F3C54C0, 0x49E1, 0x11CF, {0x93, 0xD5, 0x08, 0x00, 0x09, 0x9E, 0xB3, 0xB7}};
    /// The object is about to be deleted.
    virtual void objectGoodbye() = 0;
    /// The object was changed.
    virtual void objectModified() = 0;

protected:
    ~KoAxObjectEvents() = default;
};

/// The event that an automation object standing for a sub-entity hears when its object changes.
struct KoAxSubentEvents : IUnknown
{
    static constexpr kodb::platform::Guid kInterfaceId{
        0xB374D885, 0xEECE, 0x4138, {0x8C, 0x82, 0x3F, 0xB2, 0x0C, 0x53, 0x87, 0x88}};
    virtual void subentModified() = 0;

protected:
    ~KoAxSubentEvents() = default;
};

/// The event that the automation object of a database hears when the database goes. The value that `cookie`
/// points at is the object's to write; the library ignores it.
struct KoAxDatabaseEvents : IUnknown
{
    static constexpr kodb::platform::Guid kInterfaceId{
        0xCB1488C4, 0x2BEC, 0x11D2, {0xB6, 0x7B, 0x00, 0x60, 0xB0, 0x87, 0xE2, 0x35}};
    virtual void databaseGoodbye(void** cookie) = 0;

protected:
    ~KoAxDatabaseEvents() = default;
};

/// Links a database object to the automation object that stands for it, and tells that object when the database
/// object changes or goes. The pointer is kept as given: the reactor takes no reference to it.
class KODB_API KoDbAutomationReactor : public KoDbObjectReactor
{
    KORX_DECLARE_MEMBERS(KoDbAutomationReactor);

public:
    explicit KoDbAutomationReactor(IUnknown* object = nullptr) : mObject(object) {}

    void modified(const KoDbObject* object) override;
    void goodbye(const KoDbObject* object) override;

    virtual IUnknown* getIUnknown() const { return mObject; }
    virtual void setIUnknown(IUnknown* object) { mObject = object; }

private:
    IUnknown* mObject;
};

/// Links a sub-entity of an object to its automation object, which hears when the object changes.
class KODB_API KoDbAutomationSubEntReactor : public KoDbObjectReactor
{
    KORX_DECLARE_MEMBERS(KoDbAutomationSubEntReactor);

public:
    KoDbAutomationSubEntReactor() = default;
    KoDbAutomationSubEntReactor(IUnknown* object, const KoDbSubentId& subentId) : mObject(object), mSubentId(subentId)
    {}

    void modified(const KoDbObject* object) override;

    virtual IUnknown* getIUnknown() const { return mObject; }
    virtual void setIUnknown(IUnknown* object) { mObject = object; }
    /// Copies the sub-entity id out.
    virtual void subentId(KoDbSubentId& subentId) const { subentId = mSubentId; }
    virtual void setSubentId(const KoDbSubentId& subentId) { mSubentId = subentId; }

private:
    IUnknown* mObject = nullptr;
    KoDbSubentId mSubentId;
};

/// Links a database to its automation object and its document's dispatch object. When the database goes it tells
/// the automation object, takes itself off the database and deletes itself: whoever adds it gives it up.
class KODB_API KoDbAutomationDatabaseReactor : public KoDbDatabaseReactor
{
    KORX_DECLARE_MEMBERS(KoDbAutomationDatabaseReactor);

public:
    explicit KoDbAutomationDatabaseReactor(IUnknown* object = nullptr, IDispatch* document = nullptr)
        : mObject(object), mDocument(document)
    {}

    void goodbye(const KoDbDatabase* database) override;

    IUnknown* getIUnknown() const { return mObject; }
    void setIUnknown(IUnknown* object) { mObject = object; }
    IDispatch* getDocIDispatch() const { return mDocument; }
    void setDocIDispatch(IDispatch* document) { mDocument = document; }

private:
    IUnknown* mObject;
    IDispatch* mDocument;
};
