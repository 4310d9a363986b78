#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/runtime/classes/rx_object.h>

class KoDbObject;
class KoGeMatrix3d;
class KoGePoint3d;
class KoGeVector3d;

/// What an object of a class the library does not know answers so that a leader can point at it. An extension
/// module attaches an implementation to its class; the library only calls it, and every other operation is used
/// only while isAttachable answers true.
class KODB_API KoDbLeaderObjectPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbLeaderObjectPE);

public:
    ~KoDbLeaderObjectPE() override;

    /// The extension of the object's class, or null (also for null).
    static KoDbLeaderObjectPE* of(const KoDbObject* object);

    virtual bool isAttachable(const KoDbObject* object) const = 0;
    /// The offset from the object's location to the leader's end.
    virtual Tarn::ErrorStatus attachmentOffset(const KoDbObject* object, KoGeVector3d& offset) const = 0;
    virtual Tarn::ErrorStatus setAttachmentOffset(KoDbObject* object, const KoGeVector3d& offset) const = 0;
    /// Moves the object with the leader.
    virtual Tarn::ErrorStatus transformBy(KoDbObject* object, const KoGeMatrix3d& transform) const = 0;
    virtual Tarn::ErrorStatus location(const KoDbObject* object, KoGePoint3d& point) const = 0;
    virtual Tarn::ErrorStatus normal(const KoDbObject* object, KoGeVector3d& normal) const = 0;
};

/// Keeps, outside a leader, which object of such a class the leader is attached to.
class KODB_API KoDbLeaderObjectAttachmentPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbLeaderObjectAttachmentPE);

public:
    ~KoDbLeaderObjectAttachmentPE() override;

    /// The extension of the leader's class, or null (also for null).
    static KoDbLeaderObjectAttachmentPE* of(const KoDbObject* leader);

    /// Any failure means that the leader is attached to nothing.
    virtual Tarn::ErrorStatus attachedObject(const KoDbObject* leader, KoDbObjectId& object) const = 0;
    /// A null id removes the attachment.
    virtual Tarn::ErrorStatus setAttachedObject(KoDbObject* leader, KoDbObjectId object) const = 0;
};
