// The audit of a multiline style and the comparison that decides whether two styles are the same.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/multilines/mline_style.h>

#include "entities/multilines/mline_style_imp.h"
#include "entities/multilines/mline_style_values.h"

#include <cmath>
#include <string>

namespace {

constexpr double kSameValue = 1e-10;
// The duplicate-record rule under which names of bound external references lose their "$n$" prefix.
constexpr int kRuleMangleName = 5;

std::u16string upperAscii(std::u16string text)
{
    for (char16_t& c : text)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    return text;
}

} // namespace

Tarn::ErrorStatus KoDbMlineStyle::audit(KoDbAuditInfo* auditInfo)
{
    const Tarn::ErrorStatus base = KoDbObject::audit(auditInfo);
    // TODO(operations/audit): in a drawing, check with kodbAuditDictionaryMembership (no key) that the style's
    // owner is the multiline style dictionary and that the dictionary lists it; when that reports and the base
    // reported nothing, answer eFixedAllErrors when fixing, else eLeftErrorsUnfixed.
    return base;
}

namespace kodb {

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

bool sameMlineStyle(const KoDbMlineStyle& style, KoDbObjectId otherId, int duplicateRule)
{
    KoDbObject* object = nullptr;
    if (kodbOpenKoDbObject(object, otherId, KoDb::kForRead, KoDbMlineStyle::desc()) != Tarn::eOk)
        return false;
    const KoDbImpMlineStyle* mine = KoDbImpMlineStyle::of(&style);
    const KoDbImpMlineStyle* theirs = KoDbImpMlineStyle::of(KoDbMlineStyle::cast(object));
    bool same =
        (mine->flags & KoDbImpMlineStyle::kAllFlags) == (theirs->flags & KoDbImpMlineStyle::kAllFlags) &&
        mine->fillColor == theirs->fillColor && std::fabs(mine->startAngle - theirs->startAngle) <= kSameValue &&
        std::fabs(mine->endAngle - theirs->endAngle) <= kSameValue && mine->elements.size() == theirs->elements.size();
    KoDbDatabase* myDatabase = styleDatabase(style, nullptr);
    KoDbDatabase* theirDatabase = object->database();
    for (std::size_t i = 0; same && i < mine->elements.size(); ++i) {
        const KoDbMlineStyleElement& a = mine->elements[i];
        const KoDbMlineStyleElement& b = theirs->elements[i];
        std::u16string ownName = linetypeName(myDatabase, a.linetypeId);
        if (duplicateRule == kRuleMangleName)
            ownName = stripDollarNumberPrefix(ownName);
        same = std::fabs(a.offset - b.offset) <= kSameValue && a.color == b.color &&
               upperAscii(ownName) == upperAscii(linetypeName(theirDatabase, b.linetypeId));
    }
    (void)object->close();
    return same;
}

} // namespace kodb
