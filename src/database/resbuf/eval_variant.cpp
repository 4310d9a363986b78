/*
 * Holds one value tagged with a type code: a number, a point, a text, an object id or a function.
 * The tag in mType says which member counts and whether there is a text to free. Assignments clear
 * the old value before they set the new one, and copies go through assignFrom, which gives each
 * variant its own text.
 */
#include <kodb/database/resbuf/eval_variant.h>
#include <kodb/foundation/basics/assertions.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/runtime/classes/rx_registration.h>

KORX_CONS_DEFINE_MEMBERS(KoDbEvalVariant, KoRxObject);

KoDbEvalVariant::KoDbEvalVariant() = default;

// Like the other value constructors, this one reuses an assignment whose clear() reads mType, so
// the members must already have their empty defaults here.
KoDbEvalVariant::KoDbEvalVariant(const KoGePoint3d& point)
{
    *this = point;
}

KoDbEvalVariant::KoDbEvalVariant(const KoGePoint2d& point)
{
    *this = point;
}

KoDbEvalVariant::KoDbEvalVariant(std::int32_t value)
{
    *this = value;
}

KoDbEvalVariant::KoDbEvalVariant(std::int16_t value)
{
    *this = value;
}

KoDbEvalVariant::KoDbEvalVariant(double value)
{
    *this = value;
}

KoDbEvalVariant::KoDbEvalVariant(const char16_t* text)
{
    *this = text;
}

KoDbEvalVariant::KoDbEvalVariant(const KoDbObjectId& id)
{
    *this = id;
}

KoDbEvalVariant::KoDbEvalVariant(Function function) : mType(kFunction), mFunction(function) {}

KoDbEvalVariant::KoDbEvalVariant(const resbuf& node)
{
    mType = node.restype;
    if (node.restype == kText || node.restype == RTSTR) {
        setText(node.resval.rstring);
        // setText has just set kText, so the node's own code is put back to keep RTSTR apart from
        // it.
        mType = node.restype;
    } else {
        mValue = node.resval;
    }
}

KoDbEvalVariant::KoDbEvalVariant(const KoDbEvalVariant& other) : KoRxObject()
{
    assignFrom(other);
}

KoDbEvalVariant::KoDbEvalVariant(const KoDbEvalVariant* other)
{
    if (other)
        assignFrom(*other);
}

KoDbEvalVariant::~KoDbEvalVariant()
{
    clear();
}

KoDbEvalVariant& KoDbEvalVariant::operator=(const KoDbEvalVariant& other)
{
    if (this != &other)
        (void)copyFrom(&other);
    return *this;
}

KoDbEvalVariant& KoDbEvalVariant::operator=(const KoGePoint3d& point)
{
    clear();
    mType = kPoint3d;
    mValue.rpoint[0] = point.x;
    mValue.rpoint[1] = point.y;
    mValue.rpoint[2] = point.z;
    return *this;
}

KoDbEvalVariant& KoDbEvalVariant::operator=(const KoGePoint2d& point)
{
    clear();
    mType = kPoint2d;
    mValue.rpoint[0] = point.x;
    mValue.rpoint[1] = point.y;
    mValue.rpoint[2] = 0.0;
    return *this;
}

KoDbEvalVariant& KoDbEvalVariant::operator=(std::int32_t value)
{
    clear();
    mType = kInt32;
    mValue.rlong = value;
    return *this;
}

KoDbEvalVariant& KoDbEvalVariant::operator=(std::int16_t value)
{
    clear();
    mType = kInt16;
    mValue.rint = value;
    return *this;
}

KoDbEvalVariant& KoDbEvalVariant::operator=(double value)
{
    clear();
    mType = kReal;
    mValue.rreal = value;
    return *this;
}

KoDbEvalVariant& KoDbEvalVariant::operator=(const char16_t* text)
{
    clear();
    setText(text);
    return *this;
}

KoDbEvalVariant& KoDbEvalVariant::operator=(const KoDbObjectId& id)
{
    clear();
    mType = kObjectId;
    mId = id;
    return *this;
}

Tarn::ErrorStatus KoDbEvalVariant::copyFrom(const KoRxObject* other)
{
    const KoDbEvalVariant* source = cast(other);
    // An object of another class is refused before clear(), so this variant keeps its value.
    if (!source)
        return Tarn::eWrongObjectType;
    // Clearing would destroy the source when both are the same variant.
    if (source == this)
        return Tarn::eOk;
    clear();
    assignFrom(*source);
    return Tarn::eOk;
}

void KoDbEvalVariant::clear()
{
    // The type has to be tested before it is reset: other types keep different data in mValue, and
    // only a text was allocated by setText.
    if ((mType == kText || mType == RTSTR) && mValue.rstring)
        tarn_free(mValue.rstring);
    mType = kNone;
    mValue = KoResbufValue{};
    mId = KoDbObjectId();
    mFunction = nullptr;
}

// Frees nothing, so the target must be empty, either new or just cleared. Text is duplicated;
// other values are copied as they stand.
void KoDbEvalVariant::assignFrom(const KoDbEvalVariant& other)
{
    if (other.mType == kText || other.mType == RTSTR) {
        setText(other.mValue.rstring);
        mType = other.mType;
        return;
    }
    mType = other.mType;
    mValue = other.mValue;
    mId = other.mId;
    mFunction = other.mFunction;
}

void KoDbEvalVariant::setText(const char16_t* text)
{
    mType = kText;
    mValue = KoResbufValue{};
    // A null text becomes an empty one. The copy belongs to this variant until clear() gives it to
    // tarn_free.
    mValue.rstring = tarn__strdup(text ? text : u"");
}
