/*
 * Holds a database object by id, by open pointer or by both, opens it on demand and closes it when
 * the holder is reassigned or destroyed. open turns a stored id into a pointer, close goes back to
 * the id, and cleanUp drops both before a new id or object is taken. An object that is in no
 * database belongs to the holder and is deleted with it. A colour built from an index and a text
 * with a growing capacity stand beside it.
 */
#include <kodb/symbols/dim_styles/dim_component.h>

#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>

KORX_CONS_DEFINE_MEMBERS(KoDmComponent, KoRxObject)

KoDmComponent::KoDmComponent(KoDbObjectId id) : mId(id) {}

KoDmComponent::KoDmComponent(KoDbObject* object) : mObject(object) {}

// A copy names the same object but never holds it open: the open object stays with its one owner.
KoDmComponent::KoDmComponent(const KoDmComponent& other) : KoRxObject()
{
    other.get(mId);
}

KoDmComponent& KoDmComponent::operator=(const KoDmComponent& other)
{
    if (this != &other) {
        KoDbObjectId id;
        other.get(id);
        cleanUp();
        mId = id;
    }
    return *this;
}

KoDmComponent& KoDmComponent::operator=(KoDbObjectId id)
{
    set(id);
    return *this;
}

KoDmComponent& KoDmComponent::operator=(KoDbObject* object)
{
    set(object);
    return *this;
}

KoDmComponent::~KoDmComponent()
{
    cleanUp();
}

void KoDmComponent::set(KoDbObjectId id)
{
    cleanUp();
    mId = id;
}

void KoDmComponent::set(KoDbObject* object)
{
    cleanUp();
    mObject = object;
}

void KoDmComponent::get(KoDbObjectId& id) const
{
    id = mId;
    if (id.isNull() && mObject)
        id = mObject->objectId();
}

void KoDmComponent::cleanUp()
{
    mId.setNull();
    if (mObject) {
        // Asked before close, because the object must not be relied on afterwards. A null id means
        // that the object is in no database, so the holder has to delete it.
        const bool inDatabase = !mObject->objectId().isNull();
        (void)mObject->close();
        if (!inDatabase)
            delete mObject;
    }
    mObject = nullptr;
}

KoDbObject* KoDmComponent::open(KoDb::OpenMode mode, bool openErased)
{
    if (mId.isNull() && mObject) {
        if (mObject->objectId().isNull())
            return mObject;
        mId = mObject->objectId();
    }
    // An object already held is returned as it was opened, whatever mode is asked for now.
    if (mObject)
        return mObject;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    // An id whose drawing is gone is not followed: its stub's memory is no longer the drawing's.
    if (mId.isValid() && working && mId.database() == working) {
        KoDbObject* object = nullptr;
        const Tarn::ErrorStatus status = kodbOpenKoDbObject(object, mId, mode, openErased);
        if (status == Tarn::eOk || (status == Tarn::eWasErased && openErased && object)) {
            mObject = object;
            return mObject;
        }
    }
    mId.setNull();
    mObject = nullptr;
    return nullptr;
}

void KoDmComponent::close()
{
    if (!mObject)
        return;
    // Without an id the object could not be opened again, so it stays held.
    if (mObject->objectId().isNull())
        return;
    if (mId.isNull())
        mId = mObject->objectId();
    (void)mObject->close();
    mObject = nullptr;
}

// The colours

KoDmColor::KoDmColor(std::int16_t colorIndex)
{
    // An index outside these cases, such as 300, leaves the colour as default construction made
    // it.
    if (colorIndex == 0)
        (void)setColorMethod(KoCmEntityColor::kByBlock);
    else if (colorIndex == 256)
        (void)setColorMethod(KoCmEntityColor::kByLayer);
    else if (colorIndex == 257)
        (void)setColorMethod(KoCmEntityColor::kNone);
    else if ((colorIndex >= 1 && colorIndex <= 255) || (colorIndex >= -255 && colorIndex <= -1) || colorIndex == -32700)
        (void)setColorIndex(static_cast<std::uint16_t>(colorIndex));
}

bool KoDmColor::isByBlock() const
{
    return colorMethod() == KoCmEntityColor::kByBlock ||
           (colorMethod() == KoCmEntityColor::kByTCI && colorIndex() == 0);
}

// The texts

void KoDmString::init(const char16_t* text)
{
    mText = text ? text : u"";
    mCapacity = mText.size() + 1;
}

void KoDmString::replaceWith(const char16_t* text)
{
    mText = text ? text : u"";
    // The capacity only grows: a text of 4 characters gives 5, a shorter one then keeps 5, and one
    // of 6 raises it to 7.
    if (mText.size() + 1 > mCapacity)
        mCapacity = mText.size() + 1;
}
