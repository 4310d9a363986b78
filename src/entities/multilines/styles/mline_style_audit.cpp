// The audit of a multiline style, the comparison that decides whether two styles are the same, and the clone of a
// style into another drawing.

#include <kodb/database/audit/audit_checks.h>
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/ids/id_mapping.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline_style.h>
#include <kodb/objects/dictionaries/dictionary.h>

#include "entities/multilines/mline_style_imp.h"
#include "entities/multilines/mline_style_values.h"
#include "foundation/strings/ascii_case.h"

#include <cmath>
#include <optional>
#include <string>

namespace {

// How far offsets and angles may differ and still count as equal in sameMlineStyle.
constexpr double kSameValue = 1e-10;
// The duplicate-record rule under which names of bound external references lose their "$n$" prefix.
constexpr int kRuleMangleName = 5;

// Takes digits from the low end and puts each in front: 12 gives "2", then "12". The loop body
// runs before its test, so 0 gives "0" and not an empty text. `n` must not be negative.
std::u16string decimalOf(int n)
{
    std::u16string text;
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + n % 10));
        n /= 10;
    } while (n > 0);
    return text;
}

} // namespace

Tarn::ErrorStatus KoDbMlineStyle::audit(KoDbAuditInfo* auditInfo)
{
    // The base audit runs first, and the membership check below still runs when it reports
    // something. A base status other than eOk is the one returned, ahead of the result of that
    // check.
    const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
    KoDbDatabase* db = database();
    if (!auditInfo || !db)
        return base;
    // The style must stand in the drawing's multiline style dictionary, under a key of the audit's choosing.
    if (kodbAuditDictionaryMembership(auditInfo, objectId(), nullptr, db->mLStyleDictionaryId()) == 0 ||
        base != Tarn::eOk)
        return base;
    return auditInfo->fixErrors() ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}

namespace kodb {

// Takes off one leading "$digits$": "$0$DASHED" becomes "DASHED". The name comes back unchanged
// when there are no digits ("$$A"), when nothing follows the second dollar ("$12$"), or when
// something stands before the first ("A$0$B").
std::u16string stripDollarNumberPrefix(const std::u16string& name)
{
    if (name.size() < 3 || name[0] != u'$')
        return name;
    std::size_t i = 1;
    while (i < name.size() && name[i] >= u'0' && name[i] <= u'9')
        ++i;
    if (i == 1 || i >= name.size() - 1 || name[i] != u'$')
        return name;
    return name.substr(i + 1);
}

// Compares what the styles draw with: flags, fill colour, angles and elements in order. Names and
// descriptions are not compared. A style that cannot be opened counts as different.
bool sameMlineStyle(const KoDbMlineStyle& style, KoDbObjectId otherId, int duplicateRule)
{
    KoDbMlineStyle* object = nullptr;
    if (kodbOpenKoDbObject(object, otherId, KoDb::kForRead) != Tarn::eOk)
        return false;
    const KoDbImpMlineStyle* mine = KoDbImpMlineStyle::of(&style);
    const KoDbImpMlineStyle* theirs = KoDbImpMlineStyle::of(object);
    // The equal element counts tested here are what lets the loop below index both vectors with
    // the same `i`.
    bool same =
        (mine->flags & KoDbImpMlineStyle::kAllFlags) == (theirs->flags & KoDbImpMlineStyle::kAllFlags) &&
        mine->fillColor == theirs->fillColor && std::fabs(mine->startAngle - theirs->startAngle) <= kSameValue &&
        std::fabs(mine->endAngle - theirs->endAngle) <= kSameValue && mine->elements.size() == theirs->elements.size();
    KoDbDatabase* myDatabase = styleDatabase(style, nullptr);
    KoDbDatabase* theirDatabase = object->database();
    for (std::size_t i = 0; same && i < mine->elements.size(); ++i) {
        const KoDbMlineStyleElement& a = mine->elements[i];
        const KoDbMlineStyleElement& b = theirs->elements[i];
        // The two styles may belong to different drawings, where ids cannot be compared, so
        // linetypes are matched by name without regard to case. Only this side's name loses its
        // prefix.
        std::u16string ownName = linetypeName(myDatabase, a.linetypeId);
        if (duplicateRule == kRuleMangleName)
            ownName = stripDollarNumberPrefix(ownName);
        same = std::fabs(a.offset - b.offset) <= kSameValue && a.color == b.color &&
               kodb::asciiUppercase(ownName) == kodb::asciiUppercase(linetypeName(theirDatabase, b.linetypeId));
    }
    (void)object->close();
    return same;
}

} // namespace kodb

namespace {

// Tells which clone operations place the style by name. A plain wblock counts only when a
// duplicate-record rule was given; in the other contexts wblockClone leaves the work to the base
// class.
bool namedClone(const KoDbIdMapping& idMap)
{
    const KoDb::DeepCloneType context = idMap.deepCloneContext();
    return context == KoDb::kCloneXrefBind || context == KoDb::kCloneXrefInsert ||
           context == KoDb::kCloneWblockObjects ||
           (context == KoDb::kCloneWblock && idMap.duplicateRecordCloning() != KoDb::kDupNotApplicable);
}

// The name that the clone takes in the destination, or none when the style maps onto an existing entry, which
// `existing` then names.
std::optional<std::u16string> cloneName(const KoDbMlineStyle& style, const KoDbDictionary& destination,
                                        KoDb::DuplicateRecordCloning rule, KoDbObjectId& existing)
{
    std::u16string name = style.name();
    auto holds = [&](const std::u16string& key) { return destination.has(key.c_str()); };
    switch (rule) {
    case KoDb::kDupIgnore:
    case KoDb::kDupReplace:
    case KoDb::kDupUnmangleName: {
        // Stripped before the lookup, so that "$0$WALL" is tested, compared and numbered as
        // "WALL".
        if (rule == KoDb::kDupUnmangleName)
            name = kodb::stripDollarNumberPrefix(name);
        if (!holds(name))
            return name;
        if (destination.getAt(name.c_str(), existing) == Tarn::eOk &&
            kodb::sameMlineStyle(style, existing, static_cast<int>(rule)))
            return std::nullopt;
        // The name is taken by a style that differs, so a number is added until the key is free:
        // "WALL" becomes "WALL1", then "WALL2".
        for (int n = 1;; ++n)
            if (const std::u16string candidate = name + decimalOf(n); !holds(candidate))
                return candidate;
    }
    // These rules add the numbered prefix even when the plain name is free: under kDupMangleName
    // "WALL" becomes "$0$WALL", or "$1$WALL" if that key is taken.
    case KoDb::kDupXrefMangle:
    case KoDb::kDupMangleName:
        // Under the rule of bound references the name of the reference whose drawing the style comes from leads.
        for (int n = 0;; ++n)
            if (const std::u16string candidate =
                    (rule == KoDb::kDupXrefMangle ? std::u16string(kodbXrefBindPrefix(style.database())) : u"") + u"$" +
                    decimalOf(n) + u"$" + name;
                !holds(candidate))
                return candidate;
    default: return name;
    }
}

} // namespace

// In clones between drawings the style goes into the destination's multiline style dictionary, under a name that
// the duplicate-record rule chooses, or maps onto an equal style of the same name there.
Tarn::ErrorStatus KoDbMlineStyle::wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                              bool isPrimary) const
{
    if (!namedClone(idMap))
        return KoDbObject::wblockClone(owner, clone, idMap, isPrimary);
    clone = nullptr;
    KoDbIdPair mapped(objectId(), KoDbObjectId(), false, false, false);
    // The style already has a counterpart from this operation. Returning eOk with a null clone
    // tells the caller that nothing new was made, and prevents a second copy.
    if (idMap.compute(mapped) && !mapped.value().isNull())
        return Tarn::eOk;
    KoDbDictionary* opened = nullptr;
    KoDbDictionary* destination = nullptr;
    // The owner may be a database or the dictionary itself. `opened` is set only for a dictionary
    // opened here, so closeOpened leaves one passed in by the caller open.
    if (auto* database = KoDbDatabase::cast(owner)) {
        if (const Tarn::ErrorStatus status =
                kodbOpenKoDbObject(opened, database->mLStyleDictionaryId(), KoDb::kForWrite);
            status != Tarn::eOk)
            return status;
        destination = opened;
    } else {
        destination = KoDbDictionary::cast(owner);
    }
    if (!destination)
        return Tarn::eNullObjectPointer;
    auto closeOpened = [&] {
        if (opened)
            (void)opened->close();
    };
    // Enters the pair of source dictionary and destination dictionary before the style is cloned,
    // unless the map already has one.
    KoDbIdPair ownerPair(ownerId(), KoDbObjectId(), false, false, false);
    if (!idMap.compute(ownerPair))
        (void)idMap.assign(KoDbIdPair(ownerId(), destination->objectId(), false, false, true));
    KoDbObjectId existing;
    const std::optional<std::u16string> name = cloneName(*this, *destination, idMap.duplicateRecordCloning(), existing);
    // No name means an equal style is already there: the source id is mapped to that entry and
    // `clone` stays null.
    if (!name) {
        closeOpened();
        return idMap.assign(KoDbIdPair(objectId(), existing, false, isPrimary, true));
    }
    // The qualified call runs the base class's cloning; an unqualified one would come back into
    // this method.
    Tarn::ErrorStatus status = KoDbObject::wblockClone(destination, clone, idMap, isPrimary);
    if (status == Tarn::eOk && clone) {
        KoDbObjectId id;
        status = destination->setAt(name->c_str(), clone, id);
        // Keeps the clone's own name in step with its key when the rule chose another, such as
        // "WALL1" for "WALL".
        if (status == Tarn::eOk && *name != std::u16string(this->name()))
            status = KoDbMlineStyle::cast(clone)->setName(name->c_str());
    }
    closeOpened();
    // On failure the clone is closed and the pointer cleared, so the caller does not receive an
    // object along with an error.
    if (status != Tarn::eOk && clone) {
        (void)clone->close();
        clone = nullptr;
    }
    return status;
}
