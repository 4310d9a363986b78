#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoRxClass;

namespace KoRx {

/// The answer of KoRxObject::comparedTo.
enum Ordering : std::int32_t {
    kLessThan = -1,
    kEqual = 0,
    kGreaterThan = 1,
    kNotOrderable = 2,
};

} // namespace KoRx

/// Declares, inside a class derived from KoRxObject, the members by which the class knows its class object:
/// desc() (the class object), isA() (the object's class), cast() (the object when it is of the class, else null)
/// and rxInit() (registers the class). Pair it with one of the KORX_..._DEFINE_MEMBERS lines in the source file.
#define KORX_DECLARE_MEMBERS(CLASS)                                                                             \
public:                                                                                                         \
    static CLASS* cast(const KoRxObject* object)                                                                \
    {                                                                                                           \
        return object && object->isKindOf(CLASS::desc()) ? static_cast<CLASS*>(const_cast<KoRxObject*>(object)) \
                                                         : nullptr;                                             \
    }                                                                                                           \
    static KoRxClass* desc();                                                                                   \
    KoRxClass* isA() const override;                                                                            \
    static void rxInit()

/// The root of every run-time object: each object can name its class, test whether it is of a class, and find the
/// protocol extensions that its class carries.
class KODB_API KoRxObject
{
public:
    virtual ~KoRxObject();

    /// The class object of KoRxObject.
    static KoRxClass* desc();
    static KoRxObject* cast(const KoRxObject* object) { return const_cast<KoRxObject*>(object); }

    /// The class of this object.
    virtual KoRxClass* isA() const;
    /// A new object of the same class with this one's contents, through the class's pseudo-constructor and
    /// copyFrom; null when the class creates nothing or the copy fails. The caller owns the result.
    virtual KoRxObject* clone() const;
    /// Takes over the contents of another object. The root knows no contents: a class that is cloned must
    /// override it. The root reports the missing override as a fatal error and answers eNotApplicable.
    virtual Tarn::ErrorStatus copyFrom(const KoRxObject* other);
    /// The root holds an object equal only to itself.
    virtual bool isEqualTo(const KoRxObject* other) const;
    /// The root cannot order objects: kNotOrderable.
    virtual KoRx::Ordering comparedTo(const KoRxObject* other) const;

    /// Whether the object's class is the given class or derives from it. Constant time.
    bool isKindOf(const KoRxClass* aClass) const;
    /// The extension that the object's class carries for a protocol class, or null.
    KoRxObject* queryX(const KoRxClass* protocolClass) const;
    /// As queryX, but a missing extension is a fatal error.
    KoRxObject* x(const KoRxClass* protocolClass) const;

    /// Registers the class KoRxObject; called once, at start-up.
    static void rxInit();
};
