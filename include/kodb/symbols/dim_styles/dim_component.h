#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/database/ids/open_mode.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <string>

class KoDbObject;

/// A handle to an object that a dimension uses: its id, and the object while it is open. Only one handle owns an
/// open object: a copy takes the id alone, so that no object is closed or deleted twice.
class KODB_API KoDmComponent : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDmComponent);

public:
    KoDmComponent() = default;
    explicit KoDmComponent(KoDbObjectId id);
    /// Takes over an open object: closes it (and deletes it when it is in no database) when done.
    explicit KoDmComponent(KoDbObject* object);
    KoDmComponent(const KoDmComponent& other);
    KoDmComponent& operator=(const KoDmComponent& other);
    KoDmComponent& operator=(KoDbObjectId id);
    KoDmComponent& operator=(KoDbObject* object);
    ~KoDmComponent() override;

    void set(KoDbObjectId id);
    void set(KoDbObject* object);
    /// The id, or the held object's id when no id is stored.
    void get(KoDbObjectId& id) const;
    /// The object, opened when needed; only objects of the host's working database are opened. Null, with the
    /// id and the object forgotten, when it cannot be opened.
    KoDbObject* open(KoDb::OpenMode mode, bool openErased = false);
    /// Closes the held object; one in no database stays held.
    void close();

protected:
    void cleanUp();

private:
    KoDbObjectId mId;
    KoDbObject* mObject = nullptr;
};

/// A text of a dimension variable with the room it has (in characters, the terminator included).
class KODB_API KoDmString
{
public:
    KoDmString() = default;
    explicit KoDmString(const char16_t* text) { init(text); }

    /// A new copy sized to the text.
    void init(const char16_t* text);
    /// Copies into the room there is, enlarging it only when the text does not fit.
    void replaceWith(const char16_t* text);
    KoDmString& operator=(const char16_t* text)
    {
        replaceWith(text);
        return *this;
    }

    const char16_t* text() const { return mText.c_str(); }
    std::size_t capacity() const { return mCapacity; }
    bool operator<(const KoDmString& other) const { return mText < other.mText; }
    bool operator==(const KoDmString& other) const { return mText == other.mText; }
    bool operator!=(const KoDmString& other) const { return mText != other.mText; }

private:
    std::u16string mText;
    std::size_t mCapacity = 0;
};
