#pragma once

#include <kodb/database/entities/entity.h>
#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <vector>

class KoDbObjectId;

/// What a proxy allows of the editing operations, as its real class registered them and the drawing keeps them.
/// A proxy whose class lets nothing through refuses the operation with eNotAllowedForThisProxy and stays as it was.
namespace KoDbProxyFlags {
enum : std::uint32_t {
    kEraseAllowed = 0x0001,
    kTransformAllowed = 0x0002,
    kColorChangeAllowed = 0x0004,
    kLayerChangeAllowed = 0x0008,
    kLinetypeChangeAllowed = 0x0010,
    kLinetypeScaleChangeAllowed = 0x0020,
    kVisibilityChangeAllowed = 0x0040,
    /// Copy, deep clone and wblock clone; also erase.
    kCloningAllowed = 0x0080,
    /// Entities: line weight change. Objects: duplicate records are merged by rule 2.
    kLineWeightChangeAllowed = 0x0100,
    /// Entities: plot style change. Objects: duplicate records are merged by rule 4.
    kPlotStyleNameChangeAllowed = 0x0200,
    kDisablesProxyWarning = 0x0400,
    kMaterialChangeAllowed = 0x0800,
    /// What a proxy entity allows when its class is not known: every entity edit and cloning.
    kAllEntityEdits = 0x0BFF,
    /// What a proxy object allows when its class is not known: erase and cloning.
    kAllObjectEdits = 0x0081,
    /// No permission: the top bit of the flag word of a filed class record. Version 19 sets it on a record whose
    /// flags count; version 23 from its fourth maintenance release on a class without instances, or once a proxy.
    kFiledClassMark = 0x8000,
};
} // namespace KoDbProxyFlags

/// An object of a class that no loaded module defines. It keeps the data of its real class unchanged, so that a
/// drawing can be read, edited within what the class's proxy flags allow and saved back without losing them, and
/// answers every question about the class from the drawing's record of it.
class KODB_API KoDbProxyObject : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbProxyObject);

public:
    ~KoDbProxyObject() override;

    /// The real class's proxy flags (KoDbProxyFlags); kAllObjectEdits outside a database or without a record.
    virtual std::uint32_t proxyFlags() const = 0;
    /// The real class's names and application, as the drawing records them; null outside a database or
    /// without a record. The texts live as long as the process.
    virtual const char16_t* realClassName() const = 0;
    virtual const char16_t* realZtxName() const = 0;
    virtual const char16_t* realAppName() const = 0;
    /// Appends the objects that the real class's data refers to, and the group code of each reference.
    virtual Tarn::ErrorStatus realReferences(std::vector<KoDbObjectId>& ids,
                                             std::vector<std::int16_t>& codes) const = 0;
    /// Takes round-trip data that an older file kept in the extended data of application "TARN" back into the
    /// proxy: its real class number, data version and kind, removing the items. eOk when there are none.
    virtual Tarn::ErrorStatus restoreRealClass() = 0;
    /// Prints the class's record name, class name and application through the host.
    virtual void listRealClass() const = 0;

protected:
    KoDbProxyObject();
};

/// An entity of a class that no loaded module defines: a proxy object that also keeps the graphics its real
/// class recorded, and draws, measures and explodes from them.
class KODB_API KoDbProxyEntity : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbProxyEntity);

public:
    /// What the recorded graphics hold.
    enum GraphicsKind : std::int32_t {
        kNoGraphics = 0,
        kBoundingBox = 1,
        kFullGraphics = 2,
    };

    ~KoDbProxyEntity() override;

    /// The real class's proxy flags; kAllEntityEdits outside a database or without a record.
    virtual std::uint32_t proxyFlags() const = 0;
    virtual const char16_t* realClassName() const = 0;
    virtual const char16_t* realZtxName() const = 0;
    virtual const char16_t* realAppName() const = 0;
    virtual Tarn::ErrorStatus realReferences(std::vector<KoDbObjectId>& ids,
                                             std::vector<std::int16_t>& codes) const = 0;
    virtual GraphicsKind graphicsKind() const = 0;
    virtual Tarn::ErrorStatus restoreRealClass() = 0;

protected:
    KoDbProxyEntity();
};

/// The class under which a proxy object whose data are newer than an older drawing is written to it; the
/// drawing's round-trip data name the real class. Reading one makes a proxy of the record again.
class KODB_API KoDbProxyObjectWrapper : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbProxyObjectWrapper);

public:
    KoDbProxyObjectWrapper();
    ~KoDbProxyObjectWrapper() override;
    /// Both reads answer eMakeMeProxyAndResurrect at once; the writes file the common data only.
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
};

/// The same for proxy entities.
class KODB_API KoDbProxyEntityWrapper : public KoDbEntity
{
    KORX_DECLARE_MEMBERS(KoDbProxyEntityWrapper);

public:
    KoDbProxyEntityWrapper();
    ~KoDbProxyEntityWrapper() override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
};
