/*
 * Keeps dimension-variable overrides in an object's xdata, as a "DSTYLE" section of code and value
 * pairs between braces. Reading finds the opening brace and turns the pairs into a property set;
 * writing builds a section from a set and splices it into the application's list, leaving the
 * other data there in place. Audit and listing functions check and print single values by the type
 * of their variable. The wrappers at the end gather values from overrides, a style, a data set or
 * the header, and send them back through the same functions.
 */
#include <kodb/symbols/dim_styles/dim_overrides.h>

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/dimension_variable_codes.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/dim_styles/dim_style_imp.h"
#include "symbols/dim_styles/dim_var_filing.h"
#include "symbols/dim_styles/messages.h"
#include "symbols/dim_styles/object_style.h"

#include <cstdio>
#include <memory>
#include <string_view>

namespace kodb {

namespace {

// Its data() is also passed on as a zero-terminated string, which holds only because the view
// covers a whole literal.
constexpr std::u16string_view kSection = u"DSTYLE";

// The result can still be null, when there is no host or no working database.
KoDbDatabase* databaseOrWorking(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

bool isText(const resbuf* item, std::int16_t type, std::u16string_view text)
{
    // The type is compared before the string is read, because resval is a union and another type's
    // value is no pointer to text. A null item simply does not match, so callers may pass rbnext
    // unchecked.
    return item && item->restype == type && item->resval.rstring && text == item->resval.rstring;
}

// The "{" of the section: the first 1002 "{" after a 1000 "DSTYLE". Another braced section of the same
// application is no override section.
const resbuf* sectionOpen(const resbuf* chain, const resbuf** name = nullptr)
{
    for (const resbuf* item = chain; item; item = item->rbnext) {
        if (isText(item, kodb::ztx::kXDataString, kSection) &&
            isText(item->rbnext, kodb::ztx::kXDataControlString, u"{")) {
            // The item of "DSTYLE" itself is handed out as well, since replacing a section has to
            // start there and not at its brace. When no section is found, name is left untouched.
            if (name)
                *name = item;
            return item->rbnext;
        }
    }
    return nullptr;
}

// A chain of a round-trip record may start right at its "DSTYLE" or, with the plain groups, hold no "TARN".
const resbuf* anyOpen(const resbuf* chain)
{
    // A named section always wins; a bare "{" is taken only when the chain has none.
    if (const resbuf* open = sectionOpen(chain))
        return open;
    for (const resbuf* item = chain; item; item = item->rbnext)
        if (isText(item, kodb::ztx::kXDataControlString, u"{"))
            return item;
    return nullptr;
}

// The value of a pair's value item for a variable; false when the item has a type that does not fit.
bool valueOfItem(HeaderKey key, const resbuf& item, KoDbDatabase* database, HeaderValue& value, bool& dropped)
{
    dropped = false;
    // Starting from the initial value gives every field a defined content, whichever one the item
    // fills.
    value = initialHeaderValue(key);
    // Xdata groups are brought down to the plain ones, so both forms share the tests below: 1040
    // becomes 40, 1070 becomes 70 and 1000 becomes 0.
    const std::int16_t type = item.restype >= kodb::ztx::kXDataString
                                  ? static_cast<std::int16_t>(item.restype - kodb::ztx::kXDataString)
                                  : item.restype;
    switch (headerVariable(key).type) {
    case HeaderType::kReal:
        if (type != 40)
            return false;
        value.real[0] = item.resval.rreal;
        return true;
    case HeaderType::kString:
        if (type != 0)
            return false;
        value.text = item.resval.rstring ? item.resval.rstring : u"";
        return true;
    case HeaderType::kObjectId:
        // Ids are told apart by the full group, not the reduced one, because a handle and an
        // entity name are read in different ways. A handle that names no object fails with dropped
        // set, unlike an item of the wrong type.
        if (item.restype == kodb::ztx::kXDataHandle) {
            if (idOfHandleText(item.resval.rstring, databaseOrWorking(database), value.id) != Tarn::eOk)
                dropped = true;
            return !dropped;
        }
        if (item.restype == kIdValueGroup) {
            // An entity name of zero stands for no object: the pair is accepted and the variable
            // keeps its initial id.
            if (item.resval.rlname[0] == 0)
                return true;
            return kodbGetObjectId(value.id, item.resval.rlname) == Tarn::eOk;
        }
        return false;
    case HeaderType::kColor:
        if (type != 70)
            return false;
        return value.color.setColorIndex(static_cast<std::uint16_t>(item.resval.rint)) == Tarn::eOk;
    case HeaderType::kBool:
        // Any number but 0 turns a switch on.
        if (type != 70)
            return false;
        value.integer = item.resval.rint != 0 ? 1 : 0;
        return true;
    default:
        if (type != 70)
            return false;
        value.integer = item.resval.rint;
        return true;
    }
}

} // namespace

// The legacy DIMUNIT and DIMFIT of older sections stand for their successors.
void putLegacyValue(KoDmPropertyBaseSet& out, std::int16_t code, std::int32_t value)
{
    if (code == kodb::dimvar::kLegacyDimunit) {
        // A unit outside 1 to 8 is read as 2, so 9 gives the same two values as 2 does.
        const std::int32_t unit = value < 1 || value > 8 ? 2 : value;
        (void)out.put(kodb::dimvar::kDimlunit, HeaderValue::ofInt(KoDmUtil::dimlunit(unit)));
        (void)out.put(kodb::dimvar::kDimfrac, HeaderValue::ofInt(KoDmUtil::dimfrac(unit)));
    } else {
        // Any code other than DIMUNIT arrives here, so callers must pass only the two legacy
        // codes. A fit outside 0 to 5 is read as 3.
        const std::int32_t fit = value < 0 || value > 5 ? 3 : value;
        (void)out.put(kodb::dimvar::kDimatfit, HeaderValue::ofInt(KoDmUtil::dimatfit(fit)));
        (void)out.put(kodb::dimvar::kDimtmove, HeaderValue::ofInt(KoDmUtil::dimtmove(fit)));
    }
}

namespace {

void appendValue(ChainBuilder& chain, HeaderKey key, const HeaderValue& value, bool xdataForm)
{
    // The counterpart of valueOfItem: added to the plain group, the offset gives the xdata group,
    // so a real is filed as 40 or 1040.
    const std::int16_t offset = xdataForm ? 1000 : 0;
    switch (headerVariable(key).type) {
    case HeaderType::kReal: chain.real(static_cast<std::int16_t>(offset + 40), value.real[0]); break;
    case HeaderType::kString: chain.text(static_cast<std::int16_t>(offset + 0), value.text.c_str()); break;
    case HeaderType::kObjectId:
        // Xdata refers to objects by handle, while the plain form carries an entity name under its
        // own group.
        if (xdataForm)
            chain.handle(value.id);
        else
            chain.entityName(kIdValueGroup, value.id);
        break;
    case HeaderType::kColor:
        chain.integer(static_cast<std::int16_t>(offset + 70), static_cast<std::int16_t>(value.color.colorIndex()));
        break;
    default: chain.integer(static_cast<std::int16_t>(offset + 70), static_cast<std::int16_t>(value.integer)); break;
    }
}

// Checks the form of a section chain: "DSTYLE", "{", pairs, and "}" last.
bool wellFormed(const resbuf* chain)
{
    // The first test proves that chain is not null, which lets the second one follow its rbnext.
    if (!isText(chain, kodb::ztx::kXDataString, kSection) ||
        !isText(chain->rbnext, kodb::ztx::kXDataControlString, u"{"))
        return false;
    const resbuf* item = chain->rbnext->rbnext;
    // Steps over code and value together, so only code items must be 16-bit integers; a value of
    // that type is never taken for a code. A code without a value makes the chain malformed.
    while (item && item->restype == kodb::ztx::kXDataInteger16) {
        if (!item->rbnext)
            return false;
        item = item->rbnext->rbnext;
    }
    // Nothing may follow the closing brace, because the whole chain is copied into the xdata as
    // one section.
    return isText(item, kodb::ztx::kXDataControlString, u"}") && !item->rbnext;
}

} // namespace

const resbuf* sectionOpenOf(const resbuf* chain)
{
    return sectionOpen(chain);
}

const resbuf* anyOpenOf(const resbuf* chain)
{
    return anyOpen(chain);
}

// Pairs are put into out without emptying it first, so the caller decides what they are added to.
// A chain with a bare "{" is accepted as well; code that wants a named section must test for one
// before calling.
void readOverrideChain(const resbuf* chain, KoDmPropertyBaseSet& out, KoDbDatabase* database, bool* oldForm)
{
    if (oldForm)
        *oldForm = false;
    const resbuf* open = anyOpen(chain);
    if (!open)
        return;
    // The walk ends at the first item that is no 16-bit code, which in a complete section is the
    // closing brace. A last code without its value is ignored.
    for (const resbuf* item = open->rbnext; item && item->restype == kodb::ztx::kXDataInteger16 && item->rbnext;
         item = item->rbnext->rbnext) {
        const std::int16_t code = item->resval.rint;
        const resbuf& valueItem = *item->rbnext;
        if (code >= kodb::dimvar::kLegacyDimblkName && code <= kodb::dimvar::kLegacyDimblk2Name) {
            // An arrowhead by name, as older files keep it.
            if (oldForm)
                *oldForm = true;
            KoDbObjectId id;
            // The id stays null when the value is no text or its block is not found. The pair is
            // still put, so an arrowhead that cannot be resolved becomes an override with a null
            // id instead of vanishing.
            if (valueItem.restype % 1000 == 0 && valueItem.resval.rstring &&
                KoDmUtil::findArrowId(valueItem.resval.rstring, id, databaseOrWorking(database)) != Tarn::eOk)
                id.setNull();
            (void)out.put(code - kodb::dimvar::kLegacyDimblkName + kodb::dimvar::kDimblk, HeaderValue::ofId(id));
            continue;
        }
        // These codes have no variable of their own, so they are turned into their successors
        // before the lookup by code below.
        if ((code == kodb::dimvar::kLegacyDimunit || code == kodb::dimvar::kLegacyDimfit) &&
            valueItem.restype % 1000 == 70) {
            putLegacyValue(out, code, valueItem.resval.rint);
            continue;
        }
        // An unknown code is passed over together with its value, and the pairs after it are still
        // read.
        const auto key = dimVarOfCode(code);
        if (!key)
            continue;
        HeaderValue value;
        bool dropped = false;
        // A value whose type does not fit, or whose handle names no object, drops just this pair.
        if (valueOfItem(*key, valueItem, database, value, dropped))
            (void)out.put(code, value);
    }
}

KoDmPropertyBaseSet readOverrides(const KoDbObject* object)
{
    KoDmPropertyBaseSet set;
    if (!object)
        return set;
    ChainGuard chain{object->xData(kodbReservedAppName)};
    // The test keeps readOverrideChain from falling back to the bare "{" of some other section in
    // the object's xdata.
    if (const resbuf* open = sectionOpen(chain.chain)) {
        (void)open;
        readOverrideChain(chain.chain, set, object->database());
    }
    return set;
}

resbuf* overrideChain(const KoDmPropertyBaseSet& set, bool xdataForm)
{
    // Null means "no section", which addOverridesToXdata understands as a request to remove the
    // old one.
    if (set.empty())
        return nullptr;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataString, kSection.data());
    chain.text(kodb::ztx::kXDataControlString, u"{");
    for (const auto& [code, value] : set.values()) {
        const auto key = dimVarOfCode(code);
        // Both items of an unknown code are left out, so the list of pairs stays even.
        if (!key)
            continue;
        chain.integer(kodb::ztx::kXDataInteger16, code);
        appendValue(chain, *key, value, xdataForm);
    }
    chain.text(kodb::ztx::kXDataControlString, u"}");
    return chain.take();
}

Tarn::ErrorStatus addOverridesToXdata(KoDbObject* object, const resbuf* section)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    // Checked before the xdata is read or built, so a malformed section leaves the object
    // unchanged.
    if (section && !wellFormed(section))
        return Tarn::eInvalidInput;
    ChainGuard existing{object->xData(kodbReservedAppName)};
    // With no xdata and no new section there is nothing to remove.
    if (!existing.chain && !section)
        return Tarn::eOk;
    // The new list: the application, what stood before the old section, the new section, what followed it.
    const resbuf* sectionName = nullptr;
    const resbuf* open = sectionOpen(existing.chain, &sectionName);
    const resbuf* close = nullptr;
    // The section ends at the first control item "}" after its opening. A text value that reads
    // "}" has another group and does not end it.
    if (open)
        for (const resbuf* item = open->rbnext; item; item = item->rbnext)
            if (isText(item, kodb::ztx::kXDataControlString, u"}")) {
                close = item;
                break;
            }
    ChainBuilder chain;
    // A list made from nothing must begin with the application's name; an existing one brings its
    // own.
    if (!existing.chain)
        chain.text(kodb::ztx::kXDataAppName, u"Tarn");
    bool placed = false;
    for (const resbuf* item = existing.chain; item; item = item->rbnext) {
        // The new section takes the place of the old one, so data on either side keeps its order.
        // With a null section nothing is added here, and the old pairs are only left out: "Tarn",
        // "DSTYLE", "{", "}" becomes "Tarn" alone.
        if (item == sectionName) {
            for (const resbuf* added = section; added; added = added->rbnext)
                chain.copyOf(*added);
            placed = true;
            if (close) {
                // Jumps to the closing brace, and the loop's own step then moves past it, so no
                // item of the old section is copied.
                item = close;
                continue;
            }
        }
        chain.copyOf(*item);
    }
    // There was no old section to replace, so the new one goes to the end of the list.
    if (!placed)
        for (const resbuf* added = section; added; added = added->rbnext)
            chain.copyOf(*added);
    ChainGuard list{chain.take()};
    // The object still has its old xdata at this point, since only setXData below changes it.
    if (!list.chain)
        return Tarn::eOutOfMemory;
    (void)regAppName(kodbReservedAppName, object->database());
    return object->setXData(list.chain);
}

Tarn::ErrorStatus setOverrides(KoDbObject* object, const KoDmPropertyBaseSet& set)
{
    ChainGuard section{overrideChain(set, true)};
    // An empty set rightly gives a null chain and removes the section; a null chain from a set
    // with values means that building it failed.
    if (!set.empty() && !section.chain)
        return Tarn::eOutOfMemory;
    return addOverridesToXdata(object, section.chain);
}

void hasOverride(const KoDbObject* object, int count, const std::int16_t* codes, bool* found)
{
    if (count < 1 || !codes || !found)
        return;
    // Cleared before the object is looked at, so the flags are defined even for a null object or
    // one without overrides.
    for (int i = 0; i < count; ++i)
        found[i] = false;
    if (!object)
        return;
    ChainGuard chain{object->xData(kodbReservedAppName)};
    const resbuf* open = sectionOpen(chain.chain);
    if (!open)
        return;
    // Codes are compared as they are filed. An arrowhead kept by name under its older code is
    // therefore not reported for the newer code.
    for (const resbuf* item = open->rbnext; item && item->restype == kodb::ztx::kXDataInteger16 && item->rbnext;
         item = item->rbnext->rbnext)
        for (int i = 0; i < count; ++i)
            if (item->resval.rint == codes[i])
                found[i] = true;
}

bool hasOverride(const KoDbObject* object, std::int16_t code)
{
    bool found = false;
    hasOverride(object, 1, &code, &found);
    return found;
}

// With fallBackToStyle set, a missing override is looked for in the older arrowhead form, then in
// the object's style, and last in the initial values. Without it, a missing override is
// eKeyNotFound.
Tarn::ErrorStatus getOverride(const KoDbObject* object, std::int16_t code, HeaderValue& value, bool fallBackToStyle)
{
    const auto key = dimVarOfCode(code);
    if (!object || !key)
        return Tarn::eKeyNotFound;
    if (fallBackToStyle && !hasOverride(object, code)) {
        // Older sections name arrowheads: their reading gives the ids.
        const KoDmOverrideProps overrides(object);
        if (const HeaderValue* converted = overrides.find(code)) {
            value = *converted;
            return checkDimVarValue(*key, value);
        }
        // Null when the object is no dimension, leader or tolerance, or when its style cannot be
        // opened; the variable's initial value is then used.
        const KoDmDimstyleData* style = KoDmPropSetWrapper::getDimstyleData(object);
        value = style ? style->value(*key) : initialHeaderValue(*key);
        return checkDimVarValue(*key, value);
    }
    ChainGuard chain{object->xData(kodbReservedAppName)};
    const resbuf* open = sectionOpen(chain.chain);
    for (const resbuf* item = open ? open->rbnext : nullptr;
         item && item->restype == kodb::ztx::kXDataInteger16 && item->rbnext; item = item->rbnext->rbnext) {
        if (item->resval.rint != code)
            continue;
        // Handles are read here and not through valueOfItem, so that the caller gets the reason
        // why a handle did not resolve.
        if (item->rbnext->restype == kodb::ztx::kXDataHandle) {
            HeaderValue read = initialHeaderValue(*key);
            const Tarn::ErrorStatus status =
                idOfHandleText(item->rbnext->resval.rstring, databaseOrWorking(object->database()), read.id);
            if (status != Tarn::eOk)
                return status;
            value = read;
            return checkDimVarValue(*key, value);
        }
        bool dropped = false;
        HeaderValue read;
        // Read into a local value, so the caller's one is unchanged when the item does not fit the
        // variable.
        if (!valueOfItem(*key, *item->rbnext, object->database(), read, dropped))
            return Tarn::eKeyNotFound;
        value = read;
        return checkDimVarValue(*key, value);
    }
    return Tarn::eKeyNotFound;
}

Tarn::ErrorStatus setOverride(KoDbObject* object, std::int16_t code, const HeaderValue& value, bool convertOldForm)
{
    const auto key = dimVarOfCode(code);
    if (!object || !key)
        return Tarn::eKeyNotFound;
    // The value is checked before anything is rewritten, so a refused value leaves the section as
    // it was, its older form included.
    if (const Tarn::ErrorStatus valid = checkDimVarValue(*key, value); valid != Tarn::eOk)
        return valid;
    // An override keeps its id by handle: an object of another drawing would come back as whatever this drawing
    // holds under the same handle.
    if (headerVariable(*key).type == HeaderType::kObjectId && value.id.isValid() && object->database() &&
        value.id.database() != object->database())
        return Tarn::eWrongDatabase;
    if (convertOldForm) {
        const KoDmOverrideProps current(object);
        // The set has already turned arrowhead names into ids, so writing it back replaces the
        // older codes. Otherwise a named arrowhead could stand beside the new pair for the same
        // variable.
        if (current.oldForm()) {
            if (const Tarn::ErrorStatus rewritten = setOverrides(object, current); rewritten != Tarn::eOk)
                return rewritten;
        }
    }
    // Read after the conversion above, so that the pairs copied below are the rewritten ones.
    ChainGuard existing{object->xData(kodbReservedAppName)};
    // With no section to edit, a set of one pair is written as a new section; the object's other
    // xdata is kept.
    if (!sectionOpen(existing.chain)) {
        KoDmPropertyBaseSet one;
        (void)one.put(code, value);
        return setOverrides(object, one);
    }
    // Rebuild the section with the pair in place, or right after the "{" for a new code.
    ChainBuilder section;
    section.text(kodb::ztx::kXDataString, kSection.data());
    section.text(kodb::ztx::kXDataControlString, u"{");
    const resbuf* open = sectionOpen(existing.chain);
    bool replaced = false;
    // The whole section is searched before anything is copied, because a new pair goes in front of
    // the old ones. With pairs 41 and 140, setting 41 changes it in place, while setting 147 gives
    // 147, 41, 140.
    for (const resbuf* item = open->rbnext; item && item->restype == kodb::ztx::kXDataInteger16 && item->rbnext;
         item = item->rbnext->rbnext)
        replaced = replaced || item->resval.rint == code;
    if (!replaced) {
        section.integer(kodb::ztx::kXDataInteger16, code);
        appendValue(section, *key, value, true);
    }
    // The untouched pairs are copied item by item, not read and written again, so pairs with
    // unknown codes survive.
    for (const resbuf* item = open->rbnext; item && item->restype == kodb::ztx::kXDataInteger16 && item->rbnext;
         item = item->rbnext->rbnext) {
        section.copyOf(*item);
        // Should the code occur more than once, each occurrence gets the new value, so readers
        // agree whichever pair they take.
        if (item->resval.rint == code)
            appendValue(section, *key, value, true);
        else
            section.copyOf(*item->rbnext);
    }
    section.text(kodb::ztx::kXDataControlString, u"}");
    ChainGuard built{section.take()};
    if (!built.chain)
        return Tarn::eOutOfMemory;
    return addOverridesToXdata(object, built.chain);
}

Tarn::ErrorStatus setHeaderDimvar(KoDbDatabase* database, const KoDmProperty& property)
{
    if (!database)
        return Tarn::eNoDatabase;
    const auto key = dimVarOfCode(property.code());
    if (!key)
        return Tarn::eInvalidInput;
    // Goes through setValue, as the database's own setters for arrowheads do, so the header can
    // refuse the value.
    return headerOf(database).setValue(*key, property.value());
}

Tarn::ErrorStatus downgradeOverrides(KoDbObject* object, const LegacyOverrides& legacy)
{
    if (!object)
        return Tarn::eNullObjectPointer;
    ChainGuard existing{object->xData(kodbReservedAppName)};
    ChainBuilder chain;
    bool changed = false;
    // An object without xdata gets an empty section first, so that the loop below has a "{" to
    // insert after. With no legacy value to add, nothing is created at all.
    if (!existing.chain) {
        if (!legacy.dimdec && !legacy.dimunit && !legacy.dimfit)
            return Tarn::eOk;
        chain.text(kodb::ztx::kXDataAppName, u"Tarn");
        chain.text(kodb::ztx::kXDataString, kSection.data());
        chain.text(kodb::ztx::kXDataControlString, u"{");
        chain.text(kodb::ztx::kXDataControlString, u"}");
        existing.chain = chain.take();
        changed = true;
    }
    // Null when the xdata has no "DSTYLE" section; the arrowhead step below is then skipped for
    // the entire list.
    const resbuf* open = sectionOpen(existing.chain);
    ChainBuilder result;
    bool inserted = false;
    for (const resbuf* item = existing.chain; item; item = item->rbnext) {
        result.copyOf(*item);
        // The legacy pairs go right after the first "{", the last added first.
        if (!inserted && item->restype == kodb::ztx::kXDataControlString &&
            !isText(item, kodb::ztx::kXDataControlString, u"}")) {
            inserted = true;
            // Values that are not held are skipped. If all three are, the items after the brace
            // begin 287, 270, 271, each followed by its value.
            const std::pair<std::int16_t, std::optional<std::int16_t>> pairs[] = {
                {287, legacy.dimfit}, {270, legacy.dimunit}, {271, legacy.dimdec}};
            for (const auto& [code, held] : pairs) {
                if (!held)
                    continue;
                result.integer(kodb::ztx::kXDataInteger16, code);
                result.integer(kodb::ztx::kXDataInteger16, *held);
                changed = true;
            }
        }
        // Arrowhead overrides of the section name their blocks.
        if (open && item != open && item->restype == kodb::ztx::kXDataInteger16 && item->rbnext &&
            item->rbnext->restype == kodb::ztx::kXDataHandle && item->resval.rint >= 342 && item->resval.rint <= 344) {
            // The same code and handle may stand in a different section, so the item must be found
            // between the section's "{" and the next "}" before it is changed.
            bool withinSection = false;
            for (const resbuf* walk = open->rbnext; walk && !isText(walk, kodb::ztx::kXDataControlString, u"}");
                 walk = walk->rbnext)
                withinSection = withinSection || walk == item;
            if (withinSection) {
                KoDbObjectId block;
                // A handle that names no object gives an empty block name; the pair itself is
                // kept.
                if (idOfHandleText(item->rbnext->resval.rstring, object->database(), block) != Tarn::eOk)
                    block.setNull();
                // The code item just copied takes the old code; the name replaces the handle.
                resbuf* last = result.head();
                // The copy of the code item is the last one in the result, and the copy is what
                // changes: the items read from the object stay as they are.
                while (last->rbnext)
                    last = last->rbnext;
                // 342 becomes 5, 343 becomes 6 and 344 becomes 7, the codes that scanSection
                // recognises as the older form.
                last->resval.rint = static_cast<std::int16_t>(item->resval.rint - 337);
                result.text(kodb::ztx::kXDataString, block.isNull() ? u"" : KoDmUtil::globalArrowName(block));
                // Moves onto the handle, which the loop then steps past, so the name stands in its
                // place.
                item = item->rbnext;
                changed = true;
            }
        }
    }
    // When no pair was added or renamed, the object's xdata is not written.
    if (!changed)
        return Tarn::eOk;
    ChainGuard list{result.take()};
    if (!list.chain)
        return Tarn::eOutOfMemory;
    (void)regAppName(kodbReservedAppName, object->database());
    return object->setXData(list.chain);
}

namespace {

// BYBLOCK comes in two forms, as a colour method of its own and as index 0 of an indexed colour,
// and both must count.
bool byBlock(const KoCmColor& color)
{
    return color.colorMethod() == KoCmEntityColor::kByBlock ||
           (color.colorMethod() == KoCmEntityColor::kByTCI && color.colorIndex() == 0);
}

} // namespace

// A variable set to BYBLOCK takes the entity's colour. If the entity is BYBLOCK too, there is
// nothing further to inherit from and colour 7 is used.
KoCmEntityColor dimColor(const KoCmColor& variable, const KoCmColor& entityColor)
{
    if (!byBlock(variable))
        return variable.entityColor();
    if (!byBlock(entityColor))
        return entityColor.entityColor();
    KoCmEntityColor seven;
    (void)seven.setColorIndex(7);
    return seven;
}

// Follows the same choice as dimColor, for callers that need an index: a BYBLOCK variable on an
// entity of colour 3 gives 3, and on a BYBLOCK entity 7.
std::uint16_t dimColorIndex(const KoCmColor& variable, const KoCmColor& entityColor)
{
    if (!byBlock(variable))
        return variable.colorIndex();
    if (byBlock(entityColor))
        return 7;
    return entityColor.colorIndex();
}

// The audit of values stored without their checks

namespace {

HeaderValue repairedValue(HeaderKey key, KoDbDatabase* database)
{
    // The text style is replaced by the first one of the database, or of the working database when
    // none is given; other variables go back to their initial value.
    if (key == HeaderKey::kDimtxsty)
        return HeaderValue::ofId(firstTextStyleOf(databaseOrWorking(database)));
    return initialHeaderValue(key);
}

void noteInvalid(std::vector<DimVarAuditLine>* lines, HeaderKey key, const HeaderValue& bad,
                 const HeaderValue& replacement)
{
    if (!lines)
        return;
    // The values are printed without a database, so lengths appear in the units of the working
    // one.
    lines->push_back(
        {headerVariable(key).name, dimVarValueString(key, bad, nullptr), dimVarValueString(key, replacement, nullptr)});
}

} // namespace

std::int32_t auditDimVars(KoDmPropertyBaseSet& set, KoDbDatabase* database, bool fix, std::int32_t& fixed,
                          std::vector<DimVarAuditLine>* lines)
{
    std::int32_t found = 0;
    fixed = 0;
    // Repairs go into a copy, because putting values into the set while its own values are being
    // walked could disturb the loop.
    KoDmPropertyBaseSet repaired = set;
    for (const auto& [code, value] : set.values()) {
        const auto key = dimVarOfCode(code);
        if (!key || checkDimVarValue(*key, value) == Tarn::eOk)
            continue;
        ++found;
        const HeaderValue replacement = repairedValue(*key, database);
        noteInvalid(lines, *key, value, initialHeaderValue(*key));
        // A replacement has to pass the same check as the value it replaces. One that fails is not
        // stored, so fixed can be smaller than the returned count; with fix off it stays 0.
        if (fix && checkDimVarValue(*key, replacement) == Tarn::eOk) {
            (void)repaired.put(code, replacement);
            ++fixed;
        }
    }
    set = repaired;
    return found;
}

std::int32_t auditDimVars(KoDmDimstyleData& data, KoDbDatabase* database, bool fix, std::int32_t& fixed,
                          std::vector<DimVarAuditLine>* lines)
{
    std::int32_t found = 0;
    fixed = 0;
    // The walk goes over the list of variables and not over a container inside the data set, so
    // values can be stored as it proceeds and no copy is needed.
    for (const HeaderKey key : dimVarsByCode()) {
        const HeaderValue& value = data.value(key);
        if (checkDimVarValue(key, value) == Tarn::eOk)
            continue;
        ++found;
        // The text style comes from the database being audited, never from another one.
        const HeaderValue replacement = repairedValue(key, database);
        // Noted before the repair, since value can refer into the data set and would then show the
        // replacement.
        noteInvalid(lines, key, value, initialHeaderValue(key));
        if (fix && checkDimVarValue(key, replacement) == Tarn::eOk) {
            data.storeValue(key, replacement);
            ++fixed;
        }
    }
    return found;
}

// Listings

namespace {

std::u16string widen(const char* text)
{
    std::u16string result;
    // Going through unsigned char keeps a byte above 127 from being widened as a negative number.
    for (; *text; ++text)
        result.push_back(static_cast<unsigned char>(*text));
    return result;
}

std::u16string padded(std::u16string text)
{
    // Values fill a column of 20 characters: "On" gets 18 spaces, while a longer text is left
    // uncut.
    if (text.size() < 20)
        text.append(20 - text.size(), u' ');
    return text;
}

std::u16string recordName(KoDbObjectId id)
{
    if (!id.isValid())
        return {};
    bool erased = false;
    return recordNameOf(id, erased);
}

} // namespace

// The type of the variable picks the form of the text, and single keys are then singled out within
// a type. Without a database, the working one supplies the units for real values.
std::u16string dimVarValueString(HeaderKey key, const HeaderValue& value, KoDbDatabase* database)
{
    char buffer[64] = {};
    switch (headerVariable(key).type) {
    case HeaderType::kBool: return padded(value.integer != 0 ? u"On" : u"Off");
    case HeaderType::kReal: {
        // The settings are copies: printing leaves the drawing's and the document's formatting as they were.
        DrawingUnits drawing = drawingUnits(databaseOrWorking(database));
        GlobalUnits globals = globalUnits();
        char16_t text[256] = {};
        switch (key) {
        case HeaderKey::kDimjogang:
            qformatWith(drawing, globals, drawing.aunits < 0 ? kRelativeAngle : kAbsoluteAngle, text, 256,
                        value.real[0], 24);
            return std::u16string(text);
        case HeaderKey::kDimscale:
        case HeaderKey::kDimaltf:
        case HeaderKey::kDimlfac:
        case HeaderKey::kDimtvp:
        case HeaderKey::kDimtfac:
            // Scale factors read as plain decimals, whatever the drawing's units.
            globals.lunits = 2;
            globals.luprec = drawing.luprec;
            qformatWith(drawing, globals, kGlobalDistance, text, 256, value.real[0], 12);
            break;
        default:
            qformatWith(drawing, globals, kDrawingDistance | units::kNoZeroFeet | units::kNoZeroInches, text, 256,
                        value.real[0], 12);
            break;
        }
        return padded(text);
    }
    case HeaderType::kString: return padded(value.text);
    case HeaderType::kColor: {
        const std::uint16_t index = value.color.colorIndex();
        // The names of the standard colour table, as the language has them once the library is started.
        const auto standard = [](int entry, const char16_t* fallback) {
            const char16_t* name = standardColorName(0, entry);
            return std::u16string(name && *name ? name : fallback);
        };
        // The methods are tested before the index, because a colour that is BYLAYER, BYBLOCK or a
        // true colour is not described by a number.
        if (value.color.colorMethod() == KoCmEntityColor::kByLayer)
            return padded(standard(8, u"BYLAYER"));
        if (value.color.colorMethod() == KoCmEntityColor::kByBlock)
            return padded(standard(0, u"BYBLOCK"));
        if (value.color.colorMethod() == KoCmEntityColor::kByColor) {
            // A true colour has no index worth printing: it shows as its name or its red, green and blue.
            KoCmColor shown = value.color;
            return padded(shown.colorNameForDisplay());
        }
        static constexpr const char16_t* kNames[] = {u"red",  u"yellow",  u"green", u"cyan",
                                                     u"blue", u"magenta", u"white"};
        std::snprintf(buffer, sizeof buffer, "%d", index);
        // Only the first seven colours have a name to add: with the fallback names, index 1 prints
        // as "1 (red)" and index 8 as plain "8".
        if (index >= 1 && index <= 7)
            return padded(widen(buffer) + u" (" + standard(index, kNames[index - 1]) + u")");
        return padded(widen(buffer));
    }
    case HeaderType::kObjectId:
        if (key == HeaderKey::kDimtxsty)
            return padded(recordName(value.id));
        // A linetype without a readable name is listed as BYBLOCK, whether its id is null or its
        // record yields no name.
        if (key == HeaderKey::kDimltype || key == HeaderKey::kDimltex1 || key == HeaderKey::kDimltex2) {
            const std::u16string name = recordName(value.id);
            return padded(name.empty() ? u"BYBLOCK" : name);
        }
        // A null arrowhead id is a valid setting, the default arrowhead, and is listed by its
        // message text.
        if (value.id.isNull())
            return padded(messageText(msg::arrowDefault));
        return padded(KoDmUtil::arrowName(value.id));
    default:
        // The decimal separator is kept as a character code, so 46 is listed as "." and not as a
        // number.
        if (key == HeaderKey::kDimdsep)
            return padded(std::u16string(1, static_cast<char16_t>(value.integer)));
        std::snprintf(buffer, sizeof buffer, "%d", value.integer);
        return padded(widen(buffer));
    }
}

} // namespace kodb

// The override sets and the wrappers

namespace {

// Walks the pairs of a chain's section: whether it names arrowheads the older way, and whether a code is there.
void scanSection(const resbuf* chain, std::int16_t sought, bool& found, bool& oldForm)
{
    found = false;
    oldForm = false;
    const resbuf* open = kodb::anyOpenOf(chain);
    for (const resbuf* item = open ? open->rbnext : nullptr;
         item && item->restype == kodb::ztx::kXDataInteger16 && item->rbnext; item = item->rbnext->rbnext) {
        // Codes 5 to 7 hold arrowheads by block name, which marks the section as the older form.
        if (item->resval.rint >= 5 && item->resval.rint <= 7)
            oldForm = true;
        // The walk stops at the code it seeks, so oldForm then tells only of the pairs up to that
        // point. A sought code of 0 matches nothing and lets the walk run to the end.
        if (sought != 0 && item->resval.rint == sought) {
            found = true;
            return;
        }
    }
}

// Whether a class is a dimension, a leader or a tolerance, by the names of the classes it derives from.
bool isDimensionLike(const KoRxClass* type)
{
    if (kodbIsDimensionClass(type))
        return true;
    // Ancestors are compared by name, so a class derived from KoDbLeader or KoDbFcf is accepted as
    // well.
    for (const KoRxClass* walk = type; walk; walk = walk->parentClass()) {
        const std::u16string_view name = walk->name();
        if (name == u"KoDbDimension" || name == u"KoDbLeader" || name == u"KoDbFcf")
            return true;
    }
    return false;
}

// Holds a value for each variable, differing from the initial one or not, unlike a set of
// overrides or of differences.
std::unique_ptr<KoDmPropertyBaseSet> fullSetOf(const KoDmDimstyleData& data)
{
    auto set = std::make_unique<KoDmPropertyBaseSet>();
    for (const kodb::HeaderKey key : kodb::dimVarsByCode())
        (void)set->put(kodb::dimVarCode(key), data.value(key));
    return set;
}

} // namespace

KoDmOverrideProps::KoDmOverrideProps(const KoDbObject* object)
{
    if (!object)
        return;
    kodb::ChainGuard chain{object->xData(kodbReservedAppName)};
    // readOverrideChain would also accept a bare "{", which in an object's xdata may belong to
    // something else, so a named section is required first.
    if (!kodb::sectionOpenOf(chain.chain))
        return;
    kodb::readOverrideChain(chain.chain, *this, object->database(), &mOldForm);
}

KoDmOverrideProps::KoDmOverrideProps(const resbuf* chain, std::int16_t code, KoDbDatabase* database)
{
    // With a code given, the chain is only searched for it: the found and older-form flags are
    // set, but the set itself stays empty. Code 0 reads the pairs into the set.
    if (code != 0) {
        scanSection(chain, code, mFound, mOldForm);
        return;
    }
    kodb::readOverrideChain(chain, *this, database, &mOldForm);
}

KoDmPropSetWrapper::KoDmPropSetWrapper() : mSet(std::make_unique<KoDmPropertyBaseSet>()) {}

// The set holds what differs between the two records. A missing record or a failed comparison
// leaves no set at all, and the editing and applying methods then answer eNullObjectPointer.
KoDmPropSetWrapper::KoDmPropSetWrapper(KoDbDimStyleTableRecord* first, KoDbDimStyleTableRecord* second)
{
    if (!first || !second)
        return;
    mSet = std::make_unique<KoDmPropertyBaseSet>();
    if (first->diffStyle(*second, *mSet) != Tarn::eOk)
        mSet.reset();
}

KoDmPropSetWrapper::KoDmPropSetWrapper(KoDbDimStyleTableRecord* record)
{
    if (!record)
        return;
    // Points into the record's own data: setInSource changes the record directly, and the wrapper
    // must not be used once that data is gone.
    mSource = &static_cast<KoDbImpDimStyleTableRecord*>(record->recordImp())->data;
    mSet = fullSetOf(*mSource);
}

KoDmPropSetWrapper::KoDmPropSetWrapper(const KoDbDatabase* database)
{
    if (!database)
        return;
    const KoDbHeader& header = kodb::headerOf(database);
    // The header keeps its variables one by one, so they are gathered into a data set that the
    // wrapper owns. Changes made with setInSource stay in this copy and do not reach the header.
    mOwnedSource = std::make_unique<KoDmDimstyleData>(header.database());
    for (std::size_t i = 0; i < kodb::kDimVarCount; ++i)
        mOwnedSource->storeValue(kodb::dimVarKey(i), header.value(kodb::dimVarKey(i)));
    mSource = mOwnedSource.get();
    mSet = fullSetOf(*mSource);
}

KoDmPropSetWrapper::KoDmPropSetWrapper(KoDmDimstyleData* data)
{
    if (!data)
        return;
    // The data set stays with the caller and must live at least as long as the wrapper's use of
    // it.
    mSource = data;
    mSet = fullSetOf(*data);
}

KoDmPropSetWrapper::KoDmPropSetWrapper(const KoDbObject* object, KoDm::SetType type)
{
    // Overrides have no data set behind them, so mSource stays null and setInSource and copyTo are
    // refused.
    if (type == KoDm::kOverrideSet) {
        mSet = std::make_unique<KoDmOverrideProps>(object);
    } else if (type == KoDm::kStyleSet) {
        if (const KoDmDimstyleData* style = getDimstyleData(object)) {
            // The source is a copy: the style is not open, so changes meant for a record must not reach it.
            mOwnedSource = std::make_unique<KoDmDimstyleData>(*style);
            mSource = mOwnedSource.get();
            mSet = fullSetOf(*style);
        } else {
            // Without a style to read, the set holds the defaults, but there is still no source to
            // write to.
            const KoDmDimstyleData defaults;
            mSet = fullSetOf(defaults);
        }
    }
}

KoDmPropSetWrapper::~KoDmPropSetWrapper() = default;

// add, del and set change only the set held here; the source keeps its values.
Tarn::ErrorStatus KoDmPropSetWrapper::add(const KoDmProperty& property)
{
    if (!mSet)
        return Tarn::eNullObjectPointer;
    return mSet->add(property);
}

Tarn::ErrorStatus KoDmPropSetWrapper::del(std::int16_t code)
{
    if (!mSet)
        return Tarn::eNullObjectPointer;
    return mSet->del(code);
}

Tarn::ErrorStatus KoDmPropSetWrapper::set(const KoDmProperty& property)
{
    if (!mSet)
        return Tarn::eNullObjectPointer;
    return mSet->set(property);
}

// Changes only the source and not the set, so a value meant for both has to be given to both.
Tarn::ErrorStatus KoDmPropSetWrapper::setInSource(const KoDmProperty& property)
{
    if (!mSource)
        return Tarn::eNullObjectPointer;
    return mSource->set(property.code(), property.value());
}

Tarn::ErrorStatus KoDmPropSetWrapper::applyTo(KoDbObject* object) const
{
    if (!object || !object->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    if (!mSet)
        return Tarn::eNullObjectPointer;
    if (!isDimensionLike(object->isA()))
        return Tarn::eNotThatKindOfClass;
    // Replaces the object's overrides as a whole: codes missing from this set are gone afterwards,
    // and an empty set removes the section.
    return kodb::setOverrides(object, *mSet);
}

Tarn::ErrorStatus KoDmPropSetWrapper::addTo(KoDbObject* object) const
{
    if (!object || !object->isWriteEnabled())
        return Tarn::eNotOpenForWrite;
    if (!mSet)
        return Tarn::eNullObjectPointer;
    if (!isDimensionLike(object->isA()))
        return Tarn::eNotThatKindOfClass;
    // Starts from the object's overrides and lets this set win. If the object has 40 and 41 and
    // the set has 41 and 140, the result is 40, the set's 41, and 140. Arrowheads kept by name are
    // written back as ids.
    KoDmOverrideProps merged(object);
    for (const auto& [code, value] : mSet->values())
        (void)merged.put(code, value);
    return kodb::setOverrides(object, merged);
}

Tarn::ErrorStatus KoDmPropSetWrapper::copyTo(KoDbObject* object) const
{
    if (!object)
        return Tarn::eNullObjectPointer;
    auto* record = KoDbDimStyleTableRecord::cast(object);
    if (!record)
        return Tarn::eInvalidInput;
    // Wrappers made empty, from two records or from overrides have no source: the record stays as it is.
    if (!mSource)
        return Tarn::eNullObjectPointer;
    // The record receives the source, not the set, so edits made with add, del or set are not part
    // of what is copied.
    return record->setDimstyleData(*mSource);
}

// The caller gets a pointer into the style's data with the record already closed, so it must
// neither delete it nor keep it beyond the life of that record. Null means that the object has no
// such style or that it cannot be opened.
const KoDmDimstyleData* KoDmPropSetWrapper::getDimstyleData(const KoDbObject* object)
{
    if (!object || !isDimensionLike(object->isA()))
        return nullptr;
    KoDbDimStyleTableRecord* record = nullptr;
    if (kodbOpenKoDbObject(record, kodbDimensionStyleOf(object), KoDb::kForRead) != Tarn::eOk)
        return nullptr;
    // The data set stays valid while the record is in memory, as it does with its drawing.
    const KoDmDimstyleData* data = &record->dimstyleData();
    (void)record->close();
    return data;
}
