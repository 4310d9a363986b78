// The header variables of other releases that a drawing parks in dictionaries of the named objects, and takes
// back. Declared with the header; defined here, with the dictionaries that hold them.

#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/round_trip.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/dictionaries/dictionary.h>
#include <kodb/objects/dictionaries/xrecord.h>

#include "database/header/flag_word.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

using kodb::HeaderKey;
using kodb::HeaderValue;
using Object = KoDbHeader::FiledObject;

namespace kodb {

namespace {

// Whether the object is the entry of that name in the dictionary that owns it: the styles and materials whose
// values are what an older release assumes need no parking.
bool isEntryNamed(KoDbObjectId id, const char16_t* name)
{
    KoDbObjectPointer<KoDbObject> object(id, KoDb::kForRead);
    if (object.status() != Tarn::eOk)
        return false;
    // When the object or its owner cannot be opened the answer is false, which makes
    // parkedBefore26 park the id rather than drop it.
    KoDbObjectPointer<KoDbDictionary> owner(object->ownerId(), KoDb::kForRead);
    KoString key;
    return owner.status() == Tarn::eOk && owner->nameAt(id, key) == Tarn::eOk && key == name;
}

// The code becomes the type of the result buffer and decides which resval member is used, both in
// parkedItem and in ParkedValues::find. Reading back demands the same code, so changing one makes
// values parked under the old code count as missing.
constexpr std::int16_t kInt32Code = 90;
constexpr std::int16_t kInt16Code = 70;
constexpr std::int16_t kSwitchCode = 290;
constexpr std::int16_t kRealCode = 40;
constexpr std::int16_t kTextCode = 1;
constexpr std::int16_t kIdCode = 340;
constexpr std::int16_t kColorCode = 1004;

// The values of formats before 22 that are header variables, with their codes.
struct Parked
{
    const char16_t* key;
    HeaderKey variable;
    // Has to fit the kind of value the variable holds: parkedItem reads the integer, real, text,
    // id or color part of the HeaderValue according to this code alone.
    std::int16_t code;
};

// These are parked whatever their value, so a missing entry has no meaning of its own and leaves
// the header as it is.
constexpr Parked kBefore22Variables[] = {
    {u"TSTACKALIGN", HeaderKey::kTstackalign, kInt32Code},
    {u"TSTACKSIZE", HeaderKey::kTstacksize, kInt32Code},
    {u"HYPERLINKBASE", HeaderKey::kHyperlinkbase, kTextCode},
    {u"STYLESHEET", HeaderKey::kStylesheet, kTextCode},
};

// Each row passes through parkedBefore26 first, so only values that differ from what the older
// release assumes get an entry.
constexpr Parked kBefore26Variables[] = {
    {u"DIMFXLON", HeaderKey::kDimfxlon, kSwitchCode},
    {u"DIMFXL", HeaderKey::kDimfxl, kRealCode},
    {u"DIMARCSYM", HeaderKey::kDimarcsym, kInt16Code},
    {u"DIMTFILL", HeaderKey::kDimtfill, kInt16Code},
    {u"DIMTFILLCLR", HeaderKey::kDimtfillclr, kColorCode},
    {u"DIMJOGANG", HeaderKey::kDimjogang, kRealCode},
    {u"DIMLTYPE", HeaderKey::kDimltype, kIdCode},
    {u"DIMLTEX1", HeaderKey::kDimltex1, kIdCode},
    {u"DIMLTEX2", HeaderKey::kDimltex2, kIdCode},
    {u"INTERFERECOLOR", HeaderKey::kInterferecolor, kColorCode},
    {u"INTERFEREOBJVS", HeaderKey::kInterfereobjvs, kIdCode},
    {u"INTERFEREVPVS", HeaderKey::kInterferevpvs, kIdCode},
    {u"DRAGVS", HeaderKey::kDragvs, kIdCode},
    {u"REALWORLDSCALE", HeaderKey::kRealworldscale, kSwitchCode},
    {u"CMATERIAL", HeaderKey::kCmaterial, kIdCode},
};

constexpr std::int16_t kPointCode = 10;

// The values of each space that formats before 22 lack. A paper-space name is the model-space one with a leading P.
struct SpaceVariable
{
    // Must start with P, because the model-space key is the same literal read from its second
    // character: PUCSBASE gives UCSBASE.
    const char16_t* paperKey;
    HeaderKey paper;
    HeaderKey model;
    std::int16_t code;
};

constexpr SpaceVariable kSpaceVariableRows[] = {
    {u"PUCSORTHOREF", HeaderKey::kPucsorthoref, HeaderKey::kUcsorthoref, kIdCode},
    {u"PUCSORTHOVIEW", HeaderKey::kPucsorthoview, HeaderKey::kUcsorthoview, kInt16Code},
    {u"PUCSBASE", HeaderKey::kPucsbase, HeaderKey::kUcsbase, kIdCode},
    {u"PUCSORGTOP", HeaderKey::kPucsorgtop, HeaderKey::kUcsorgtop, kPointCode},
    {u"PUCSORGBOTTOM", HeaderKey::kPucsorgbottom, HeaderKey::kUcsorgbottom, kPointCode},
    {u"PUCSORGLEFT", HeaderKey::kPucsorgleft, HeaderKey::kUcsorgleft, kPointCode},
    {u"PUCSORGRIGHT", HeaderKey::kPucsorgright, HeaderKey::kUcsorgright, kPointCode},
    {u"PUCSORGFRONT", HeaderKey::kPucsorgfront, HeaderKey::kUcsorgfront, kPointCode},
    {u"PUCSORGBACK", HeaderKey::kPucsorgback, HeaderKey::kUcsorgback, kPointCode},
};

// The space values in the order they are parked: paper space first, then model space.
constexpr auto kSpaceVariables = [] {
    // Two entries per row: the 9 rows give 18 entries, paper space at 0 to 8 and model space at 9
    // to 17.
    std::array<Parked, 2 * std::size(kSpaceVariableRows)> all{};
    std::size_t at = 0;
    // The paper-space row at index 0 also marks the place where parkSet inserts the dimension
    // variables, so reordering the rows moves that place with it.
    for (const SpaceVariable& row : kSpaceVariableRows)
        all[at++] = {row.paperKey, row.paper, row.code};
    for (const SpaceVariable& row : kSpaceVariableRows)
        all[at++] = {row.paperKey + 1, row.model, row.code};
    return all;
}();

// Decides whether a value of the newer set needs an entry. The tests pair with parkedDefault: what
// is left out here must be what that function, or the untouched header, supplies on the way back.
bool parkedBefore26(const KoDbHeader& header, const Parked& parked)
{
    const HeaderValue& value = header.value(parked.variable);
    switch (parked.variable) {
    // Color index 1 is left out, and parkedDefault puts index 1 back when the entry is missing.
    case HeaderKey::kInterferecolor: return value.color.colorIndex() != 1;
    case HeaderKey::kInterfereobjvs: return !value.id.isNull() && !isEntryNamed(value.id, u"Realistic");
    case HeaderKey::kInterferevpvs: return !value.id.isNull() && !isEntryNamed(value.id, u"3dWireframe");
    case HeaderKey::kCmaterial: return !value.id.isNull() && !isEntryNamed(value.id, u"ByLayer");
    case HeaderKey::kDragvs: return !value.id.isNull();
    // Only 0 is parked. A value of 1 leaves no entry, and the missing entry is read back as 1.
    case HeaderKey::kRealworldscale: return value.integer == 0;
    // The remaining variables are compared with their initial value, using the comparison that
    // fits the variable's type. For them a missing entry changes nothing when the values are taken
    // back.
    default: return !value.equals(initialHeaderValue(parked.variable), headerVariable(parked.variable).type);
    }
}

} // namespace

// Writing and reading both get the key from here, so newParking and takeParked agree on where a
// set lives in the named objects.
const char16_t* roundTripDictionaryKey(RoundTripSet set)
{
    return set == RoundTripSet::kBefore22 ? u"KODBHEADERROUNDTRIPXREC" : u"TARN_2007HEADERVARS_RT";
}

// Lists what to park, in order, without touching the database. The newer set is filtered and can
// come out empty, while the older one is listed in full, with CEPSNID as the only conditional
// entry.
std::vector<RoundTripValue> roundTripValues(const KoDbHeader& header, RoundTripSet set)
{
    std::vector<RoundTripValue> values;
    if (set == RoundTripSet::kBefore26) {
        for (const Parked& parked : kBefore26Variables)
            if (parkedBefore26(header, parked))
                values.push_back({parked.key, parked.code, header.value(parked.variable)});
        return values;
    }
    for (const Parked& parked : kBefore22Variables)
        values.push_back({parked.key, parked.code, header.value(parked.variable)});
    values.push_back({u"LAYOUTDICT", kIdCode, HeaderValue::ofId(header.filedObject(Object::kLayoutDictionary))});
    values.push_back({u"PLOTSETDICT", kIdCode, HeaderValue::ofId(header.filedObject(Object::kPlotSettingsDictionary))});
    values.push_back(
        {u"PLOTSTYLNAMDICT", kIdCode, HeaderValue::ofId(header.filedObject(Object::kPlotStyleNameDictionary))});
    // Several header flags travel as one 32-bit word. The cast to a signed integer keeps the bits,
    // and takeRoundTripValues casts back before unpacking them.
    values.push_back(
        {u"LWETCUNION", kInt32Code, HeaderValue::ofInt(static_cast<std::int32_t>(packedFlagWord(header)))});
    values.push_back({u"INSUNITS", kInt32Code, header.value(HeaderKey::kInsunits)});
    values.push_back({u"CEPSNTYPE", kInt32Code, header.value(HeaderKey::kCepsntype)});
    // The id is listed only for type 3; takeRoundTripValues applies the same test before it looks
    // for the entry.
    if (header.value(HeaderKey::kCepsntype).integer == 3)
        values.push_back({u"CEPSNID", kIdCode, header.value(HeaderKey::kCepsnid)});
    values.push_back({u"FINGERPRINTGUID", kTextCode, header.value(HeaderKey::kFingerprintguid)});
    values.push_back({u"VERSIONGUID", kTextCode, header.value(HeaderKey::kVersionguid)});
    values.push_back({u"PSVPSCALE", kRealCode, header.value(HeaderKey::kPsvpscale)});
    // The dimension variables follow as the chain of headerDimensionRoundTripChain, under "DIMSTYLEDATA".
    for (const Parked& parked : kSpaceVariables)
        values.push_back({parked.key, parked.code, header.value(parked.variable)});
    return values;
}

namespace {

// What a variable of the newer set stands at when its writer did not park it; false for the variables whose
// missing entry leaves the value as it is.
bool parkedDefault(HeaderKey variable, HeaderValue& value)
{
    // The cases mirror the exceptions in parkedBefore26. A variable given a default here must be
    // one whose absence from the parking dictionary really says something about its value.
    switch (variable) {
    case HeaderKey::kInterferecolor: {
        KoCmColor color;
        (void)color.setColorIndex(1);
        value = HeaderValue::ofColor(color);
        return true;
    }
    // A missing entry for any of these three ids comes back as a null id.
    case HeaderKey::kInterfereobjvs:
    case HeaderKey::kInterferevpvs:
    case HeaderKey::kDragvs: value = HeaderValue::ofId(KoDbObjectId()); return true;
    case HeaderKey::kRealworldscale: value = HeaderValue::ofInt(1); return true;
    default: return false;
    }
}

} // namespace

// Copies parked values into the header by key. It depends only on the source's find, so how the
// entries are stored is the source's concern, and an entry that is absent or has the wrong code is
// passed over or replaced by its default.
void takeRoundTripValues(KoDbHeader& header, RoundTripSource& source, RoundTripSet set)
{
    std::int16_t code = 0;
    HeaderValue value;
    // Code and value are shared by all lookups, so a value has to be used right after its own
    // successful call. A failed lookup may leave them changed.
    auto found = [&](const char16_t* key, std::int16_t expected) {
        return source.find(key, code, value) && code == expected;
    };
    if (set == RoundTripSet::kBefore26) {
        for (const Parked& parked : kBefore26Variables) {
            // A value at its writer's default is not parked: a missing entry stands for that default.
            if (!found(parked.key, parked.code) && !parkedDefault(parked.variable, value))
                continue;
            // The three style ids go in through storeValue and the others through setValue. The
            // result of setValue is dropped, so one refused value does not stop the rest.
            switch (parked.variable) {
            case HeaderKey::kInterfereobjvs:
            case HeaderKey::kInterferevpvs:
            case HeaderKey::kDragvs: header.storeValue(parked.variable, value); break;
            default: (void)header.setValue(parked.variable, value); break;
            }
        }
        return;
    }
    // Set before any lookup, so the mark depends on the parking dictionary having been there and
    // not on which entries it holds.
    header.setHasRoundTripData(true);
    for (const Parked& parked : kBefore22Variables)
        if (found(parked.key, parked.code))
            header.storeValue(parked.variable, value);
    const std::pair<const char16_t*, Object> dictionaries[] = {{u"LAYOUTDICT", Object::kLayoutDictionary},
                                                               {u"PLOTSETDICT", Object::kPlotSettingsDictionary},
                                                               {u"PLOTSTYLNAMDICT", Object::kPlotStyleNameDictionary}};
    // These ids are objects filed with the header and not header variables, hence setFiledObject
    // in place of storeValue.
    for (const auto& [key, object] : dictionaries)
        if (found(key, kIdCode))
            header.setFiledObject(object, value.id);
    if (found(u"LWETCUNION", kInt32Code))
        unpackFlagWord(header, static_cast<std::uint32_t>(value.integer));
    if (found(u"INSUNITS", kInt32Code))
        header.storeValue(HeaderKey::kInsunits, value);
    // Has to come before CEPSNID, since the next test reads the type from the header. Without a
    // CEPSNTYPE entry, the type already in the header decides.
    if (found(u"CEPSNTYPE", kInt32Code))
        header.storeValue(HeaderKey::kCepsntype, value);
    if (header.value(HeaderKey::kCepsntype).integer == 3 && found(u"CEPSNID", kIdCode))
        header.storeValue(HeaderKey::kCepsnid, value);
    if (found(u"FINGERPRINTGUID", kTextCode))
        header.storeValue(HeaderKey::kFingerprintguid, value);
    if (found(u"VERSIONGUID", kTextCode))
        header.storeValue(HeaderKey::kVersionguid, value);
    if (found(u"PSVPSCALE", kRealCode))
        header.storeValue(HeaderKey::kPsvpscale, value);
    // The dimension variables come back from "DIMSTYLEDATA" through restoreHeaderDimensionRoundTrip.
    for (const Parked& parked : kSpaceVariables)
        if (found(parked.key, parked.code))
            header.storeValue(parked.variable, value);
}

} // namespace kodb

namespace {

/// The one result buffer that parks a value; null when it cannot be made.
resbuf* parkedItem(const kodb::RoundTripValue& parked)
{
    resbuf* item = koutNewRb(parked.code);
    if (!item)
        return nullptr;
    const HeaderValue& value = parked.value;
    bool made = true;
    // Each case fills the resval member that ParkedValues::find reads for the same code. A new
    // code needs a case in both places.
    switch (parked.code) {
    case kodb::kInt32Code: item->resval.rlong = value.integer; break;
    case kodb::kInt16Code:
    case kodb::kSwitchCode: item->resval.rint = static_cast<std::int16_t>(value.integer); break;
    case kodb::kRealCode: item->resval.rreal = value.real[0]; break;
    // The item gets a string of its own, so it does not depend on the text inside the parked
    // value.
    case kodb::kTextCode: made = koutNewString(value.text.c_str(), item->resval.rstring) == Tarn::eOk; break;
    case kodb::kPointCode:
        for (int axis = 0; axis < 3; ++axis)
            item->resval.rpoint[axis] = value.real[axis];
        break;
    case kodb::kIdCode:
        // A null id parks as the null name.
        if (kodbGetKdsName(item->resval.rlname, value.id) != Tarn::eOk)
            item->resval.rlname[0] = item->resval.rlname[1] = 0;
        break;
    case kodb::kColorCode: {
        std::uint32_t size = 0;
        // Serializing takes two calls: the first, with no buffer, reports the size, and the second
        // fills a buffer of that size.
        made = value.color.serializeOut(nullptr, &size, 25) == Tarn::eOk && size > 0;
        auto* bytes = made ? static_cast<char*>(std::malloc(size)) : nullptr;
        made = bytes && value.color.serializeOut(bytes, &size, 25) == Tarn::eOk;
        // The buffer is attached even when the second call failed, so that the item carries it to
        // koutRelRb. The length stays 0 unless the bytes are complete.
        item->resval.rbinary.buf = bytes;
        item->resval.rbinary.clen = made ? static_cast<std::int32_t>(size) : 0;
        break;
    }
    default: made = false; break;
    }
    if (!made) {
        // A value that cannot be made is left out on its own: parkChain ignores the null result
        // and the remaining values are still parked.
        koutRelRb(item);
        return nullptr;
    }
    return item;
}

/// Sets a new xrecord holding the chain under the key; the chain stays the caller's.
void parkChain(KoDbDictionary& parking, const char16_t* key, const resbuf* chain)
{
    if (!chain)
        return;
    // Held until it is closed, also when an allocation fails on the way.
    auto* made = new KoDbXrecord;
    KoDbObjectPointer<KoDbXrecord> xrecord;
    (void)xrecord.acquire(made);
    KoDbObjectId id;
    // The xrecord is filled before it is put into the dictionary, so a chain it refuses leaves no
    // empty entry behind. The database is passed explicitly because the new xrecord is not yet
    // part of one.
    if (xrecord->setFromRbChain(*chain, parking.database()) != Tarn::eOk)
        return;
    (void)parking.setAt(key, xrecord, id);
}

/// A new parking dictionary under the set's key of the named objects; null when it cannot be added.
KoDbDictionary* newParking(KoDbDictionary& named, kodb::RoundTripSet set)
{
    auto* made = new KoDbDictionary;
    KoDbObjectPointer<KoDbDictionary> parking;
    (void)parking.acquire(made);
    KoDbObjectId id;
    if (named.setAt(kodb::roundTripDictionaryKey(set), parking, id) != Tarn::eOk)
        return nullptr;
    // Release hands the dictionary over still open. The caller has to close it, which parkSet does
    // by acquiring it into a pointer of its own.
    KoDbDictionary* added = nullptr;
    (void)parking.release(added);
    return added;
}

// Parks one set in a new dictionary. The named objects must be open for writing, since newParking
// adds an entry to them.
void parkSet(const KoDbHeader& header, KoDbDictionary& named, kodb::RoundTripSet set)
{
    const std::vector<kodb::RoundTripValue> values = kodb::roundTripValues(header, set);
    // Leaves before the dictionary is made, so a set with nothing to park adds no empty dictionary
    // to the drawing.
    if (values.empty())
        return;
    KoDbDictionary* made = newParking(named, set);
    if (!made)
        return;
    KoDbObjectPointer<KoDbDictionary> parking;
    (void)parking.acquire(made);
    // Starts out true for the newer set, which therefore never gets a DIMSTYLEDATA entry. For the
    // older set it turns true once, at the first paper-space key.
    bool dimensionsParked = set != kodb::RoundTripSet::kBefore22;
    for (const kodb::RoundTripValue& value : values) {
        // The dimension variables stand between the values of the header and those of the spaces.
        if (!dimensionsParked && std::u16string_view(value.key) == kodb::kSpaceVariables[0].key) {
            resbuf* chain = kodb::headerDimensionRoundTripChain(header);
            parkChain(*parking, u"DIMSTYLEDATA", chain);
            koutRelRb(chain);
            dimensionsParked = true;
        }
        resbuf* item = parkedItem(value);
        // The item is a plain pointer, so it is released by hand when parking throws, and the
        // exception then travels on.
        try {
            parkChain(*parking, value.key, item);
        } catch (...) {
            koutRelRb(item);
            throw;
        }
        koutRelRb(item);
    }
}

} // namespace

void KoDbHeader::createRoundTripData(std::int32_t version)
{
    // Nothing is parked without a database, or for a version that is kZsf2010Beta or later.
    if (!mDatabase || version >= KoDb::kZsf2010Beta)
        return;
    // A damaged drawing may name an object of another class as its named objects: nothing is parked then.
    const KoDbObjectPointer<KoDbDictionary> named(mDatabase->namedObjectsDictionaryId(), KoDb::kForWrite);
    if (named.status() != Tarn::eOk)
        return;
    // A version before kZsf2000 gets both sets, the older one first. A version from there up to
    // kZsf2010Beta gets only the newer set.
    if (version < KoDb::kZsf2000)
        parkSet(*this, *named, kodb::RoundTripSet::kBefore22);
    if (version < KoDb::kZsf2010Beta)
        parkSet(*this, *named, kodb::RoundTripSet::kBefore26);
}

namespace {

/// The parked values of one parking dictionary: each an xrecord under its key, holding one result buffer.
class ParkedValues : public kodb::RoundTripSource
{
public:
    explicit ParkedValues(const KoDbDictionary& dictionary) : mDictionary(dictionary) {}

    // Reads the first result buffer of the entry and turns it into a header value according to its
    // type. False covers a missing entry, an unknown type and content that cannot be decoded; in
    // the last two cases code, and possibly value, have already been written.
    bool find(const char16_t* key, std::int16_t& code, HeaderValue& value) override
    {
        resbuf* chain = chainOf(key);
        if (!chain)
            return false;
        code = static_cast<std::int16_t>(chain->restype);
        bool known = true;
        switch (chain->restype) {
        case kodb::kInt32Code: value = HeaderValue::ofInt(chain->resval.rlong); break;
        case kodb::kInt16Code:
        case kodb::kSwitchCode: value = HeaderValue::ofInt(chain->resval.rint); break;
        case kodb::kRealCode: value = HeaderValue::ofReal(chain->resval.rreal); break;
        case kodb::kPointCode:
            value = HeaderValue::ofPoint(chain->resval.rpoint[0], chain->resval.rpoint[1], chain->resval.rpoint[2]);
            break;
        case kodb::kTextCode: value = HeaderValue::ofText(chain->resval.rstring ? chain->resval.rstring : u""); break;
        case kodb::kIdCode: {
            KoDbObjectId id;
            // A name that no longer resolves to an object makes the whole entry count as not
            // found.
            known = kodbGetObjectId(id, chain->resval.rlname) == Tarn::eOk;
            value = HeaderValue::ofId(id);
            break;
        }
        case kodb::kColorCode: {
            KoCmColor color;
            // A negative length is raised to 0 first; cast directly, -1 would turn into 4294967295
            // bytes.
            std::uint32_t size = static_cast<std::uint32_t>(std::max<std::int32_t>(chain->resval.rbinary.clen, 0));
            known = chain->resval.rbinary.buf && color.serializeIn(chain->resval.rbinary.buf, &size) == Tarn::eOk;
            value = HeaderValue::ofColor(color);
            break;
        }
        default: known = false; break;
        }
        // Freed only after the conversion, because the text, name and color bytes above are read
        // out of the chain.
        koutRelRb(chain);
        return known;
    }

    /// The items of the xrecord under the key; null when there is none. The caller frees them.
    resbuf* chainOf(const char16_t* key) const
    {
        KoDbObject* object = nullptr;
        if (mDictionary.getAt(key, object, KoDb::kForRead) != Tarn::eOk)
            return nullptr;
        // Stays null when the entry is not an xrecord, so such an entry looks the same as a
        // missing one.
        resbuf* chain = nullptr;
        if (const auto* xrecord = KoDbXrecord::cast(object))
            (void)xrecord->rbChain(&chain, object->database());
        (void)object->close();
        return chain;
    }

private:
    // Held by reference: the dictionary has to stay open for as long as this source is used.
    const KoDbDictionary& mDictionary;
};

/// Takes one parking dictionary's values back and removes it from the named objects.
void takeParked(KoDbHeader& header, KoDbDictionary& named, kodb::RoundTripSet set)
{
    const char16_t* key = kodb::roundTripDictionaryKey(set);
    KoDbObject* object = nullptr;
    if (named.getAt(key, object, KoDb::kForRead) != Tarn::eOk)
        return;
    auto* parked = KoDbDictionary::cast(object);
    // An entry under the key that is not a dictionary is left in place for the newer set. For the
    // older set it goes on to be removed below without being read.
    if (!parked && set == kodb::RoundTripSet::kBefore26) {
        (void)object->close();
        return;
    }
    if (parked) {
        ParkedValues source(*parked);
        kodb::takeRoundTripValues(header, source, set);
        if (set == kodb::RoundTripSet::kBefore22) {
            // Fetched as a whole chain and not through find, which looks at the first buffer only.
            if (resbuf* chain = source.chainOf(u"DIMSTYLEDATA")) {
                (void)kodb::restoreHeaderDimensionRoundTrip(header, chain);
                koutRelRb(chain);
            }
        }
    }
    // The caller opens the named objects for reading, so they are upgraded here, after the values
    // were taken. If the upgrade fails, the header keeps the values and the parking dictionary
    // stays.
    if (named.isWriteEnabled() || named.upgradeOpen() == Tarn::eOk) {
        (void)named.remove(key);
        // The parking dictionary goes with its xrecords.
        if (object->upgradeOpen() == Tarn::eOk)
            (void)object->erase(true);
    }
    (void)object->close();
}

} // namespace

void KoDbHeader::processRoundTripData(std::int32_t version)
{
    if (!mDatabase || mDatabase->namedObjectsDictionaryId().isNull())
        return;
    KoDbObject* object = nullptr;
    // Opened for reading only; takeParked asks for write access once it has found something to
    // remove.
    if (kodbOpenKoDbObject(object, mDatabase->namedObjectsDictionaryId(), KoDb::kForRead) != Tarn::eOk)
        return;
    if (auto* named = KoDbDictionary::cast(object)) {
        // The newer set is taken back only from versions before kZsf2010Beta, whereas the older
        // set is looked for whatever the version.
        if (version < KoDb::kZsf2010Beta)
            takeParked(*this, *named, kodb::RoundTripSet::kBefore26);
        takeParked(*this, *named, kodb::RoundTripSet::kBefore22);
    }
    (void)object->close();
}
