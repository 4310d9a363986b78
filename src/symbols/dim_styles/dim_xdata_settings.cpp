// The dimension settings that dimensions and dimension style records keep each under an application of its own.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/object.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/runtime/classes/rx_class.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/tables/reg_app_table.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/dim_styles/object_style.h"

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

using kodb::ChainBuilder;
using kodb::ChainGuard;

namespace {

// An object that is in no database falls back on the working one, so that its handles can still be
// resolved. The object must not be null, but the result may be.
KoDbDatabase* databaseOf(const KoDbObject* object)
{
    if (KoDbDatabase* database = object->database())
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// Whether an object's class is or derives from one of the named classes.
bool isOfClass(const KoDbObject* object, std::initializer_list<std::u16string_view> names)
{
    // Names are compared all the way up the parent chain, so a class derived from a listed one
    // counts too. A null object has no chain and gives false.
    for (const KoRxClass* walk = object ? object->isA() : nullptr; walk; walk = walk->parentClass())
        for (const std::u16string_view name : names)
            if (name == walk->name())
                return true;
    return false;
}

bool isDimension(const KoDbObject* object)
{
    return object && kodbIsDimensionClass(object->isA());
}

// Whether an object keeps these settings: a dimension style record, or a dimension.
bool keepsSettings(const KoDbObject* object)
{
    if (!object)
        return false;
    return object->isKindOf(KoDbDimStyleTableRecord::desc()) || isDimension(object);
}

// The style of a dimension, for the writers that compare with it; the null id for anything else.
KoDbObjectId styleOfDimension(const KoDbObject* object)
{
    return kodbDimensionStyleOf(object);
}

// Copies one value item. Other groups add nothing, which would leave a marker without its value,
// so mergeXdata filters the types before it appends the marker.
void appendValueCopy(ChainBuilder& chain, const resbuf& value)
{
    switch (value.restype) {
    case kodb::ztx::kXDataString:
    case kodb::ztx::kXDataHandle: chain.text(value.restype, value.resval.rstring); break;
    case kodb::ztx::kXDataReal: chain.real(kodb::ztx::kXDataReal, value.resval.rreal); break;
    case kodb::ztx::kXDataInteger16: chain.integer(kodb::ztx::kXDataInteger16, value.resval.rint); break;
    default: break;
    }
}

} // namespace

// Keeps a plain pointer. The object has to outlive this one and be open in a mode that suits the
// calls, since nothing here opens or closes it.
KoDmXdataSysVar::KoDmXdataSysVar(KoDbObject* object) : mObject(object) {}

KoDmXdataSysVar::~KoDmXdataSysVar() = default;

bool KoDmXdataSysVar::applies() const
{
    return keepsSettings(mObject);
}

// Returns an item inside chain, which the caller has to release even when the result is null. The
// first matching pair wins. For a chain of the application name, 1070 with 379 and 1070 with 2,
// asking for code 379 and type 1070 returns the item that holds 2.
const resbuf* KoDmXdataSysVar::getDimensionXdata(const char16_t* app, std::int16_t code, std::int16_t type,
                                                 resbuf*& chain) const
{
    chain = nullptr;
    if (!app || !mObject)
        return nullptr;
    // Most objects carry no extended data of the application, which is known before what kind of object they are.
    chain = mObject->xData(app);
    if (!chain || !applies())
        return nullptr;
    // The head is the application name, so the pairs start at the second item. Going two items at
    // a time keeps a value in group 1070 from being taken for a marker: the 2 of a pair 379, 2 is
    // not compared with the code.
    for (const resbuf* item = chain->rbnext; item && item->rbnext; item = item->rbnext->rbnext) {
        // A pair counts only with its code in group 1070 and its value in the group of the asked type.
        if (item->restype != kodb::ztx::kXDataInteger16 || item->resval.rint != code)
            continue;
        const resbuf* value = item->rbnext;
        if (value->restype != type)
            continue;
        // A pair whose handle the database does not know is passed over, and a later pair with the
        // same code may still answer.
        if (type == kodb::ztx::kXDataHandle) {
            KoDbObjectId id;
            if (kodb::idOfHandleText(value->resval.rstring, databaseOf(mObject), id) == Tarn::eUnknownHandle)
                continue;
        }
        return value;
    }
    return nullptr;
}

// Appends the old pairs of the same application, except those with the given code. With 387 and
// 388 stored and a new 388 in newChain, the result is the new 388 followed by the old 387. False
// means that nothing was appended, which is normal for a first write.
bool KoDmXdataSysVar::mergeXdata(resbuf* newChain, std::int16_t code) const
{
    if (!newChain || newChain->restype != kodb::ztx::kXDataAppName)
        return false;
    ChainGuard old{mObject->xData(newChain->resval.rstring)};
    if (!old.chain)
        return false;
    resbuf* tail = newChain;
    while (tail->rbnext)
        tail = tail->rbnext;
    ChainBuilder others;
    for (const resbuf* item = old.chain->rbnext; item && item->rbnext; item = item->rbnext->rbnext) {
        if (item->restype != kodb::ztx::kXDataInteger16 || item->resval.rint == code)
            continue;
        // The type is tested before the marker is written, so a pair is copied whole or left out
        // whole. Only string, handle, real and 16-bit integer values are carried over; points and
        // binary chunks are not.
        const std::int16_t type = item->rbnext->restype;
        if (type != kodb::ztx::kXDataString && type != kodb::ztx::kXDataHandle && type != kodb::ztx::kXDataReal &&
            type != kodb::ztx::kXDataInteger16)
            continue;
        others.integer(kodb::ztx::kXDataInteger16, item->resval.rint);
        appendValueCopy(others, *item->rbnext);
    }
    // The copied items now belong to newChain, so whoever releases that chain releases them as
    // well.
    tail->rbnext = others.take();
    return tail->rbnext != nullptr;
}

// The text is kept in mStrings, so the pointer stays good for as long as this reader lives, even
// after further calls. On a miss out is left alone.
bool KoDmXdataSysVar::getString(const char16_t* app, std::int16_t code, const char16_t*& out)
{
    resbuf* chain = nullptr;
    const resbuf* value = getDimensionXdata(app, code, 1000, chain);
    // The guard takes the chain before the result is tested, because a chain can come back without
    // a matching value.
    ChainGuard guard{chain};
    if (!value)
        return false;
    out = mStrings.emplace_front(value->resval.rstring ? value->resval.rstring : u"").c_str();
    return true;
}

// Sets out to null on a miss, where the other getters leave it alone. True says that a pair was
// found; the status of turning its handle into an id is not passed on.
bool KoDmXdataSysVar::getKoDbObjectId(const char16_t* app, std::int16_t code, KoDbObjectId& out)
{
    resbuf* chain = nullptr;
    const resbuf* value = getDimensionXdata(app, code, 1005, chain);
    ChainGuard guard{chain};
    out.setNull();
    if (!value)
        return false;
    (void)kodb::idOfHandleText(value->resval.rstring, databaseOf(mObject), out);
    return true;
}

// Marker and value share group 1070 here, so only their place in the pair tells them apart. On a
// miss out keeps the caller's value.
bool KoDmXdataSysVar::getInteger(const char16_t* app, std::int16_t code, std::int32_t& out)
{
    resbuf* chain = nullptr;
    const resbuf* value = getDimensionXdata(app, code, 1070, chain);
    ChainGuard guard{chain};
    if (!value)
        return false;
    out = value->resval.rint;
    return true;
}

bool KoDmXdataSysVar::getDouble(const char16_t* app, std::int16_t code, double& out)
{
    resbuf* chain = nullptr;
    const resbuf* value = getDimensionXdata(app, code, 1040, chain);
    ChainGuard guard{chain};
    if (!value)
        return false;
    out = value->resval.rreal;
    return true;
}

// Stores a chain that starts with the application and its new pair (or the application alone); with merge the
// application's other pairs follow in their old order.
bool KoDmXdataSysVar::store(resbuf* built, const char16_t* app, std::int16_t code, bool merge)
{
    // The guard takes built at once, so the chain is released on every way out and callers must
    // not use it afterwards.
    ChainGuard chain{built};
    if (!chain.chain)
        return false;
    // The result is ignored because having no older pairs to keep is no error.
    if (merge)
        (void)mergeXdata(chain.chain, code);
    (void)regAppName(app, mObject->database());
    // The application has to be registered by now, as extended data of an unknown one is refused.
    // A failed registration therefore shows up in this status. A chain with nothing but the
    // application name clears its pairs.
    return mObject->setXData(chain.chain) == Tarn::eOk;
}

namespace {

// The style record's value of a setting, read through a reader bound to it: whether the style holds it, or
// nothing when the style cannot be opened (the comparison is then skipped).
template <typename T, typename Read>
std::optional<bool> styleValue(const KoDbObject* object, Read read, T& value)
{
    // There are three outcomes: nothing when there is no style to compare with, false when the
    // style lacks the setting, and true when value was filled. The setters below treat the first
    // two differently.
    const KoDbObjectId style = styleOfDimension(object);
    if (style.isNull())
        return std::nullopt;
    KoDbObject* record = nullptr;
    if (kodbOpenKoDbObject(record, style, KoDb::kForRead) != Tarn::eOk)
        return std::nullopt;
    // Both the reader and the open record are gone when this function returns, so the callback has
    // to copy what it reads into value.
    KoDmXdataSysVar reader(record);
    const bool found = read(reader, value);
    (void)record->close();
    return found;
}

} // namespace

// Stores the text, or clears the setting when the text equals the default or the style's own
// value, so that a dimension holds only what differs from its style. Both comparisons ignore ASCII
// case, and a null value counts as an empty text.
bool KoDmXdataSysVar::setString(const char16_t* app, std::int16_t code, const char16_t* value,
                                const char16_t* defaultValue, bool checkStyle)
{
    if (!applies() || !app)
        return false;
    const std::u16string text = value ? value : u"";
    bool remove = defaultValue && kodb::equalsAsciiNoCase(text, defaultValue);
    if (checkStyle) {
        std::u16string styleText;
        const std::optional<bool> found = styleValue(
            mObject,
            [&](KoDmXdataSysVar& reader, std::u16string& out) {
                const char16_t* read = nullptr;
                if (!reader.getString(app, code, read))
                    return false;
                // read points into the reader's own storage, which ends with the reader inside
                // styleValue; this assignment makes the copy that outlives it.
                out = read;
                return true;
            },
            styleText);
        // A style that lacks the setting gives no reason to remove, not even for an empty text.
        remove = remove || (found.value_or(false) && kodb::equalsAsciiNoCase(styleText, text));
    }
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, app);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, code);
        chain.text(kodb::ztx::kXDataString, text.c_str());
    }
    // Without merge the new chain replaces all pairs of the application. The update functions pass
    // true and keep the others.
    return store(chain.take(), app, code, false);
}

bool KoDmXdataSysVar::setKoDbObjectId(const char16_t* app, std::int16_t code, KoDbObjectId value,
                                      const KoDbObjectId* defaultValue, bool checkStyle)
{
    if (!applies() || !app)
        return false;
    bool remove = defaultValue && *defaultValue == value;
    if (checkStyle && !styleOfDimension(mObject).isNull()) {
        KoDbObjectId styleId;
        const std::optional<bool> found = styleValue(
            mObject, [&](KoDmXdataSysVar& reader, KoDbObjectId& out) { return reader.getKoDbObjectId(app, code, out); },
            styleId);
        // When the style lacks the setting, the null id is what equals it, so null is removed and
        // any other id is stored. When the style holds an id, null is stored unless the style's id
        // is null too, which lets a dimension override its style with no id.
        if (found)
            remove = remove || (*found ? styleId == value : value.isNull());
    }
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, app);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, code);
        chain.handle(value);
    }
    return store(chain.take(), app, code, false);
}

// The value goes into a 16-bit item, so it has to lie within -32768 to 32767 to be read back
// unchanged. The comparisons before that use the full 32 bits.
bool KoDmXdataSysVar::setInteger(const char16_t* app, std::int16_t code, std::int32_t value,
                                 const std::int32_t* defaultValue, bool checkStyle)
{
    if (!applies() || !app)
        return false;
    bool remove = defaultValue && *defaultValue == value;
    if (checkStyle && !styleOfDimension(mObject).isNull()) {
        std::int32_t styleInt = 0;
        const std::optional<bool> found = styleValue(
            mObject, [&](KoDmXdataSysVar& reader, std::int32_t& out) { return reader.getInteger(app, code, out); },
            styleInt);
        // For these codes a negative value equals a missing one when the style has none. With such
        // a style, -1 under 379 clears the pair, whereas -1 under 383 is stored, and 0 is stored
        // under both.
        const bool negativeRemoves = code == 379 || code == 385 || code == 386;
        if (found)
            remove = remove || (*found ? styleInt == value : negativeRemoves && value < 0);
    }
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, app);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, code);
        chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(value));
    }
    return store(chain.take(), app, code, false);
}

// Reals are compared exactly, so a value that differs from the style's in its last digit is stored
// as an override.
bool KoDmXdataSysVar::setDouble(const char16_t* app, std::int16_t code, double value, const double* defaultValue,
                                bool checkStyle)
{
    if (!applies() || !app)
        return false;
    bool remove = defaultValue && *defaultValue == value;
    if (checkStyle && !styleOfDimension(mObject).isNull()) {
        double styleReal = 0.0;
        const std::optional<bool> found = styleValue(
            mObject, [&](KoDmXdataSysVar& reader, double& out) { return reader.getDouble(app, code, out); }, styleReal);
        // For these two codes 0.0 equals a missing value when the style has none. Under other
        // codes zero is stored: a break size of 0.0 under 391 has to be kept, or
        // kodbGetDimBreakSize would answer with its default.
        const bool zeroRemoves = code == 378 || code == 384;
        if (found)
            remove = remove || (*found ? styleReal == value : zeroRemoves && value == 0.0);
    }
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, app);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, code);
        chain.real(kodb::ztx::kXDataReal, value);
    }
    return store(chain.take(), app, code, false);
}

// Replaces or drops a single pair and compares with neither a default nor the style. With remove
// the chain starts as the bare application name, and the merge in store then brings back the other
// pairs but not this one.
bool KoDmXdataSysVar::updateString(const char16_t* app, std::int16_t code, const char16_t* value, bool remove)
{
    if (!applies() || !app)
        return false;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, app);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, code);
        chain.text(kodb::ztx::kXDataString, value);
    }
    return store(chain.take(), app, code, true);
}

// Only the remove flag leaves the pair out; a null id is no request to remove, unlike in the setId
// helper below.
bool KoDmXdataSysVar::updateKoDbObjectId(const char16_t* app, std::int16_t code, KoDbObjectId value, bool remove)
{
    if (!applies() || !app)
        return false;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, app);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, code);
        chain.handle(value);
    }
    return store(chain.take(), app, code, true);
}

// The 16-bit range described at setInteger holds here too.
bool KoDmXdataSysVar::updateInteger(const char16_t* app, std::int16_t code, std::int32_t value, bool remove)
{
    if (!applies() || !app)
        return false;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, app);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, code);
        chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(value));
    }
    return store(chain.take(), app, code, true);
}

// Zero gets no special treatment under 378 and 384 here, as no style is consulted.
bool KoDmXdataSysVar::updateDouble(const char16_t* app, std::int16_t code, double value, bool remove)
{
    if (!applies() || !app)
        return false;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, app);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, code);
        chain.real(kodb::ztx::kXDataReal, value);
    }
    return store(chain.take(), app, code, true);
}

// The named settings

namespace {

// These names are the keys under which drawings hold the settings, so a changed spelling no longer
// finds stored data. As the setters replace everything an application holds, a setting with a name
// of its own can be written without disturbing the rest.
constexpr const char16_t* kArcSymbol = u"TARN_DSTYLE_DIMARC_LENGTH_SYMBOL";
constexpr const char16_t* kExtEnabled = u"TARN_DSTYLE_DIMEXT_ENABLED";
constexpr const char16_t* kExtLength = u"TARN_DSTYLE_DIMEXT_LENGTH";
constexpr const char16_t* kJogAngle = u"TARN_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL";
constexpr const char16_t* kFlipArrow = u"TARN_DSTYLE_DIMFLIPARROW_SYMBOL";
constexpr const char16_t* kFlipWhich = u"TARN_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL";
constexpr const char16_t* kTolAlign = u"TARN_DSTYLE_DIMTALN";
constexpr const char16_t* kBreak = u"TARN_DSTYLE_DIMBREAK";
constexpr const char16_t* kLinetype = u"TARN_DSTYLE_DIM_LINETYPE";
constexpr const char16_t* kExt1Linetype = u"TARN_DSTYLE_DIM_EXT1_LINETYPE";
constexpr const char16_t* kExt2Linetype = u"TARN_DSTYLE_DIM_EXT2_LINETYPE";
constexpr const char16_t* kTextFill = u"TARN_DSTYLE_DIMTEXT_FILL";
constexpr const char16_t* kJog = u"TARN_DSTYLE_DIMJAG";
constexpr const char16_t* kExempt = u"TARN_EXEMPT_FROM_CAD_STANDARDS";

// A reader for the length of one call is enough, since the number is copied out. Strings would
// need one that lives on.
bool getInt(KoDbObject* object, const char16_t* app, std::int16_t code, std::int32_t& value)
{
    KoDmXdataSysVar reader(object);
    return reader.getInteger(app, code, value);
}

// No default is passed, so only the comparison with the style can turn a write into a removal.
// With compare false the value is stored whatever it is.
bool setInt(KoDbObject* object, const char16_t* app, std::int16_t code, std::int32_t value, bool compare)
{
    KoDmXdataSysVar writer(object);
    return writer.setInteger(app, code, value, nullptr, compare);
}

bool getReal(KoDbObject* object, const char16_t* app, std::int16_t code, double& value)
{
    KoDmXdataSysVar reader(object);
    return reader.getDouble(app, code, value);
}

bool setReal(KoDbObject* object, const char16_t* app, std::int16_t code, double value, bool compare)
{
    KoDmXdataSysVar writer(object);
    return writer.setDouble(app, code, value, nullptr, compare);
}

// On a miss id becomes null and the result is false, so callers can use the id without testing the
// result.
bool getId(KoDbObject* object, const char16_t* app, std::int16_t code, KoDbObjectId& id)
{
    KoDmXdataSysVar reader(object);
    return reader.getKoDbObjectId(app, code, id);
}

bool setId(KoDbObject* object, const char16_t* app, std::int16_t code, KoDbObjectId id, bool compare)
{
    // The null id removes the setting.
    const KoDbObjectId none;
    KoDmXdataSysVar writer(object);
    return writer.setKoDbObjectId(app, code, id, &none, compare);
}

// Reads the pairs of a record directly: a marker counts only in group 1070 and its value only in the group that
// the layout names for it; a later pair of the same marker wins. False when none was found.
struct RawPair
{
    std::int16_t marker;
    std::int16_t group;
    // Points into the chain held by the guard given to readRaw, so it must not be used after that
    // guard ends. Null means that the pair was not found.
    const resbuf* value = nullptr;
};

// Walks item by item and tests each with its successor. For markers 376 and 377 and the items 376,
// 1, 377, chunk, the first item gives pair 0 the value 1 and the third gives pair 1 the chunk.
// True means that at least one pair was found, so callers asking for several have to test each
// value.
bool readRaw(const KoDbObject* object, const char16_t* app, std::span<RawPair> pairs, ChainGuard& chain)
{
    chain.chain = object->xData(app);
    bool found = false;
    for (const resbuf* item = chain.chain ? chain.chain->rbnext : nullptr; item; item = item->rbnext) {
        // A last item has no successor and so cannot be a marker; without this test the comparison
        // below would follow a null pointer.
        if (item->restype != kodb::ztx::kXDataInteger16 || !item->rbnext)
            continue;
        for (RawPair& pair : pairs) {
            if (item->resval.rint == pair.marker && item->rbnext->restype == pair.group) {
                pair.value = item->rbnext;
                found = true;
            }
        }
    }
    return found;
}

} // namespace

bool kodbGetArcLengthSymbolPlacement(KoDbObject* object, std::int32_t& value)
{
    return getInt(object, kArcSymbol, 379, value);
}
// With compareWithStyle, a negative value clears the setting when the style has none, by the rule
// for 379 in setInteger.
bool kodbSetArcLengthSymbolPlacement(KoDbObject* object, std::int32_t value, bool compareWithStyle)
{
    return setInt(object, kArcSymbol, 379, value, compareWithStyle);
}
bool kodbGetFixedLengthExtLineEnabled(KoDbObject* object, std::int32_t& value)
{
    return getInt(object, kExtEnabled, 383, value);
}
// A 0 is stored like other numbers, so a dimension can switch off what its style switches on. It
// is left out only when the comparison finds the same 0 in the style.
bool kodbSetFixedLengthExtLineEnabled(KoDbObject* object, std::int32_t value, bool compareWithStyle)
{
    return setInt(object, kExtEnabled, 383, value, compareWithStyle);
}
bool kodbGetDimExtensionLength(KoDbObject* object, double& value)
{
    return getReal(object, kExtLength, 378, value);
}
// With compareWithStyle, a length of 0.0 is not stored when the style holds none; see the rule for
// 378 in setDouble.
bool kodbSetDimExtensionLength(KoDbObject* object, double value, bool compareWithStyle)
{
    return setReal(object, kExtLength, 378, value, compareWithStyle);
}
bool kodbGetLargeRadDimJogAngle(KoDbObject* object, double& value)
{
    return getReal(object, kJogAngle, 384, value);
}
// Code 384 follows the same rule for 0.0 as the extension length.
bool kodbSetLargeRadDimJogAngle(KoDbObject* object, double value, bool compareWithStyle)
{
    return setReal(object, kJogAngle, 384, value, compareWithStyle);
}
bool kodbGetDimFlipArrow(KoDbObject* object, std::int32_t& value)
{
    return getInt(object, kFlipArrow, 385, value);
}
// This value and the one under 386 sit in separate applications, so they are read, written and
// cleared independently. Both treat a negative number as no setting when the style has none.
bool kodbSetDimFlipArrow(KoDbObject* object, std::int32_t value, bool compareWithStyle)
{
    return setInt(object, kFlipArrow, 385, value, compareWithStyle);
}
bool kodbGetDimFlipArrowWhich(KoDbObject* object, std::int32_t& value)
{
    return getInt(object, kFlipWhich, 386, value);
}
bool kodbSetDimFlipArrowWhich(KoDbObject* object, std::int32_t value, bool compareWithStyle)
{
    return setInt(object, kFlipWhich, 386, value, compareWithStyle);
}
bool kodbGetDimTolAlign(KoDbObject* object, std::int32_t& value)
{
    return getInt(object, kTolAlign, 392, value);
}
bool kodbSetDimTolAlign(KoDbObject* object, std::int32_t value, bool compareWithStyle)
{
    return setInt(object, kTolAlign, 392, value, compareWithStyle);
}

// Succeeds even when nothing is stored, so the result does not tell a stored size from a default.
// The default is 3.75 when the working database's measurement() is 1, and 0.125 otherwise, also
// when there is no host or no working database.
bool kodbGetDimBreakSize(KoDbObject* object, double& value)
{
    if (getReal(object, kBreak, 391, value))
        return true;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    value = working && working->measurement() == 1 ? 3.75 : 0.125;
    return true;
}
// The comparison reads the style through getDouble and so sees stored sizes only, not the default
// that the getter above supplies.
bool kodbSetDimBreakSize(KoDbObject* object, double value, bool compareWithStyle)
{
    return setReal(object, kBreak, 391, value, compareWithStyle);
}

bool kodbGetDimLineLinetype(KoDbObject* object, KoDbObjectId& id)
{
    return getId(object, kLinetype, 380, id);
}
// The null id clears the override with or without compareWithStyle, because setId passes it as the
// default. Other ids are left out only when the style holds the same one.
bool kodbSetDimLineLinetype(KoDbObject* object, KoDbObjectId id, bool compareWithStyle)
{
    return setId(object, kLinetype, 380, id, compareWithStyle);
}
bool kodbGetDimExt1Linetype(KoDbObject* object, KoDbObjectId& id)
{
    return getId(object, kExt1Linetype, 381, id);
}
bool kodbSetDimExt1Linetype(KoDbObject* object, KoDbObjectId id, bool compareWithStyle)
{
    return setId(object, kExt1Linetype, 381, id, compareWithStyle);
}
// On a miss id is null. The three linetypes have an application each, so one can be missing while
// the others are set.
bool kodbGetDimExt2Linetype(KoDbObject* object, KoDbObjectId& id)
{
    return getId(object, kExt2Linetype, 382, id);
}
bool kodbSetDimExt2Linetype(KoDbObject* object, KoDbObjectId id, bool compareWithStyle)
{
    return setId(object, kExt2Linetype, 382, id, compareWithStyle);
}

// The mode and the color are taken separately: an output whose pair is missing, or whose color
// bytes cannot be read, keeps the caller's value. Callers should therefore set both before the
// call.
bool kodbGetDimTextBackground(KoDbObject* object, std::int32_t& mode, KoCmColor& color)
{
    if (!keepsSettings(object))
        return false;
    std::array<RawPair, 2> pairs{{{376, 1070}, {377, 1004}}};
    ChainGuard chain{nullptr};
    if (!readRaw(object, kTextFill, pairs, chain))
        return false;
    if (pairs[0].value)
        mode = pairs[0].value->resval.rint;
    if (const resbuf* chunk = pairs[1].value; chunk && chunk->resval.rbinary.clen > 0 && chunk->resval.rbinary.buf) {
        // The block says how long it is; serializeIn refuses one that runs past what the chunk holds.
        KoCmColor read;
        // Goes in as the length of the chunk and is tested again after the read, so a color is
        // accepted only if its size stays within the chunk.
        std::uint32_t size = static_cast<std::uint32_t>(chunk->resval.rbinary.clen);
        if (read.serializeIn(chunk->resval.rbinary.buf, &size) == Tarn::eOk &&
            size <= static_cast<std::uint32_t>(chunk->resval.rbinary.clen))
            color = read;
    }
    return true;
}

// Stores the mode and, when a color is given, the color with it, whatever the mode. Mode 2
// requires a color and is refused without one. For a dimension with compareWithStyle false even
// mode 0 is stored, which lets it override a style that has a fill.
bool kodbSetDimTextBackground(KoDbObject* object, std::int32_t mode, const KoCmColor* color, bool compareWithStyle)
{
    if (!object || (mode == 2 && !color) || !keepsSettings(object))
        return false;
    bool remove = false;
    if (object->isKindOf(KoDbDimStyleTableRecord::desc())) {
        // For a style record mode 0 is the same as having no setting, so its pairs are cleared.
        remove = mode == 0;
    } else if (compareWithStyle) {
        const KoDbObjectId styleId = styleOfDimension(object);
        KoDbObject* record = nullptr;
        if (!styleId.isNull() && kodbOpenKoDbObject(record, styleId, KoDb::kForRead) == Tarn::eOk) {
            std::int32_t styleMode = 0;
            KoCmColor styleColor;
            // A style without the setting counts as mode 0. Equal modes are enough for removal
            // except for mode 2, where the colors have to be equal too: style and dimension both
            // at 2 with different colors keep the override.
            if (!kodbGetDimTextBackground(record, styleMode, styleColor))
                remove = mode == 0;
            else if (styleMode == mode)
                remove = mode != 2 || styleColor == *color;
            (void)record->close();
        }
    }
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, kTextFill);
    if (!remove) {
        chain.integer(kodb::ztx::kXDataInteger16, 376);
        chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(mode));
        if (color) {
            std::uint32_t size = 0;
            // The call without a buffer only asks for the size. The limit is the largest count
            // that the 16-bit length of a binary chunk can hold; returning here leaves the
            // object's old data as it was.
            if (color->serializeOut(nullptr, &size, 25) != Tarn::eOk || size > 0x7FFF)
                return false;
            std::vector<char> bytes(size + 2, 0);
            if (color->serializeOut(bytes.data(), &size, 25) != Tarn::eOk)
                return false;
            chain.integer(kodb::ztx::kXDataInteger16, 377);
            chain.binary(kodb::ztx::kXDataBinaryChunk, bytes.data(), static_cast<std::int16_t>(size));
        }
    }
    ChainGuard built{chain.take()};
    if (!built.chain)
        return false;
    (void)regAppName(kTextFill, object->database());
    // True only when the extended data was set.
    return object->setXData(built.chain) == Tarn::eOk;
}

// A style record without stored data answers with flag 0 and size 1.5, while a dimension without
// data gives false. When only one of the pairs is stored, the other output keeps the caller's
// value, so both should be set beforehand.
bool kodbGetDimJogSymbolSize(KoDbObject* object, std::int32_t& flag, double& size)
{
    if (!keepsSettings(object))
        return false;
    const bool style = object->isKindOf(KoDbDimStyleTableRecord::desc());
    std::array<RawPair, 2> pairs{{{387, 1070}, {388, 1040}}};
    ChainGuard chain{nullptr};
    if (!readRaw(object, kJog, pairs, chain)) {
        if (!style)
            return false;
        flag = 0;
        size = 1.5;
        return true;
    }
    if (pairs[0].value)
        flag = pairs[0].value->resval.rint;
    if (pairs[1].value)
        size = pairs[1].value->resval.rreal;
    return true;
}

bool kodbSetDimJogSymbolSize(KoDbObject* object, std::int32_t flag, double size, bool compareWithStyle)
{
    // The negated comparison refuses NaN as well as negative sizes. Flag 0 is accepted only with
    // size 0.0.
    if (!object || !(size >= 0.0) || (flag == 0 && size != 0.0) || !keepsSettings(object))
        return false;
    const bool style = object->isKindOf(KoDbDimStyleTableRecord::desc());
    bool remove = style && flag == 0;
    if (!style && compareWithStyle) {
        const KoDbObjectId styleId = styleOfDimension(object);
        KoDbObject* record = nullptr;
        if (!styleId.isNull() && kodbOpenKoDbObject(record, styleId, KoDb::kForRead) == Tarn::eOk) {
            std::int32_t styleFlag = 0;
            double styleSize = 0.0;
            // Flag and size have to match together; if either differs, both are stored on the
            // dimension.
            if (kodbGetDimJogSymbolSize(record, styleFlag, styleSize))
                remove = styleFlag == flag && styleSize == size;
            else
                remove = flag == 0;
            (void)record->close();
        }
    }
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, kJog);
    if (!remove) {
        // A style record holds the size alone. With flag 1 and size 2.5 a dimension gets 387, 1,
        // 388, 2.5, and a style gets 388, 2.5.
        if (!style) {
            chain.integer(kodb::ztx::kXDataInteger16, 387);
            chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(flag));
        }
        chain.integer(kodb::ztx::kXDataInteger16, 388);
        chain.real(kodb::ztx::kXDataReal, size);
    }
    ChainGuard built{chain.take()};
    if (!built.chain)
        return false;
    (void)regAppName(kJog, object->database());
    return object->setXData(built.chain) == Tarn::eOk;
}

// Works on any object, not just dimensions and their styles.
bool kodbSetExemptCheckFlag(KoDbObject* object, std::int32_t flag)
{
    if (!object)
        return false;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, kExempt);
    // The flag stands alone as a single integer without a marker before it, so the pair readers
    // above do not fit this record. Flag 0 leaves the bare application name, which clears the
    // record.
    if (flag != 0)
        chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(flag));
    ChainGuard built{chain.take()};
    if (!built.chain)
        return false;
    (void)regAppName(kExempt, object->database());
    return object->setXData(built.chain) == Tarn::eOk;
}

// The settings of some kinds of dimension only

namespace {

constexpr const char16_t* kAngularExtension = u"TARN_DSTYLE_DIMANGULAR_EXTENSION";
constexpr const char16_t* kRadialExtension = u"TARN_DSTYLE_DIMRADIAL_EXTENSION";
constexpr const char16_t* kJogPosition = u"TARN_DSTYLE_DIMJAG_POSITION";

// Null gives false through isOfClass, so the functions below need no null test of their own.
bool isAngular(const KoDbObject* object)
{
    return isOfClass(object, {u"KoDb2LineAngularDimension", u"KoDb3PointAngularDimension"});
}

bool isRadial(const KoDbObject* object)
{
    return isOfClass(object, {u"KoDbRadialDimension", u"KoDbRadialDimensionLarge", u"KoDbDiametricDimension"});
}

// Empties the builder and replaces all that the application holds on the object. It returns the
// status instead of a bool because kodbSetDimAngExtOn has to tell one error from the others.
Tarn::ErrorStatus store(KoDbObject* object, const char16_t* app, ChainBuilder& chain)
{
    ChainGuard built{chain.take()};
    if (!built.chain)
        return Tarn::eOutOfMemory;
    (void)regAppName(app, object->database());
    return object->setXData(built.chain);
}

} // namespace

bool kodbGetDimAngExtOn(KoDbObject* object, std::int32_t& on)
{
    if (!isAngular(object))
        return false;
    std::array<RawPair, 1> pairs{{{387, 1070}}};
    ChainGuard chain{nullptr};
    if (!readRaw(object, kAngularExtension, pairs, chain))
        return false;
    // With a single pair asked for, success of readRaw means that its value is set, so no null
    // test is needed.
    on = pairs[0].value->resval.rint;
    return true;
}

bool kodbSetDimAngExtOn(KoDbObject* object, std::int32_t on)
{
    if (!isAngular(object))
        return false;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, kAngularExtension);
    if (on != 0) {
        chain.integer(kodb::ztx::kXDataInteger16, 387);
        chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(on));
    }
    const Tarn::ErrorStatus status = store(object, kAngularExtension, chain);
    // Switching off when the application is not registered counts as success, since there can be
    // no data to clear. The same error for a value other than 0 is a failure.
    return status == Tarn::eOk || (on == 0 && status == Tarn::eRegappIdNotFound);
}

// Outputs whose pair is missing keep the caller's values, and true says only that one of the three
// was found.
bool kodbGetRadialExtensionAngles(KoDbObject* object, std::int32_t& on, double& start, double& end)
{
    if (!isRadial(object))
        return false;
    std::array<RawPair, 3> pairs{{{387, 1070}, {388, 1040}, {390, 1040}}};
    ChainGuard chain{nullptr};
    if (!readRaw(object, kRadialExtension, pairs, chain))
        return false;
    if (pairs[0].value)
        on = pairs[0].value->resval.rint;
    if (pairs[1].value)
        start = pairs[1].value->resval.rreal;
    if (pairs[2].value)
        end = pairs[2].value->resval.rreal;
    return true;
}

bool kodbSetRadialExtensionAngles(KoDbObject* object, std::int32_t on, double start, double end)
{
    if (!isRadial(object))
        return false;
    // Angles have no meaning when the extension is off, so the call is refused before anything is
    // written and the old data stay.
    if (on == 0 && (start != 0.0 || end != 0.0))
        return false;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, kRadialExtension);
    // All three pairs are written together or not at all; with on at 0 the bare application name
    // clears them.
    if (on != 0) {
        chain.integer(kodb::ztx::kXDataInteger16, 387);
        chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(on));
        chain.integer(kodb::ztx::kXDataInteger16, 388);
        chain.real(kodb::ztx::kXDataReal, start);
        chain.integer(kodb::ztx::kXDataInteger16, 390);
        chain.real(kodb::ztx::kXDataReal, end);
    }
    return store(object, kRadialExtension, chain) == Tarn::eOk;
}

// Only dimensions have a position; a style record gives false here, although it can hold a jog
// size. The flag and the point are filled independently, each only if its pair is stored.
bool kodbGetDimJogSymbolPosition(KoDbObject* object, std::int32_t& flag, KoGePoint3d& position)
{
    if (!isDimension(object))
        return false;
    std::array<RawPair, 2> pairs{{{387, 1070}, {389, 1010}}};
    ChainGuard chain{nullptr};
    if (!readRaw(object, kJogPosition, pairs, chain))
        return false;
    if (pairs[0].value)
        flag = pairs[0].value->resval.rint;
    if (const resbuf* point = pairs[1].value)
        position = KoGePoint3d(point->resval.rpoint[0], point->resval.rpoint[1], point->resval.rpoint[2]);
    return true;
}

// The flag is taken by reference but not changed. The last argument is ignored, so the position is
// written without a comparison with the style.
bool kodbSetDimJogSymbolPosition(KoDbObject* object, std::int32_t& flag, const KoGePoint3d& position, bool)
{
    if (!isDimension(object))
        return false;
    ChainBuilder chain;
    chain.text(kodb::ztx::kXDataAppName, kJogPosition);
    // A flag of 5 or more writes the bare application name and so clears the stored flag and
    // position, while 4 or less stores both.
    if (flag < 5) {
        chain.integer(kodb::ztx::kXDataInteger16, 387);
        chain.integer(kodb::ztx::kXDataInteger16, static_cast<std::int16_t>(flag));
        chain.integer(kodb::ztx::kXDataInteger16, 389);
        chain.point(kodb::ztx::kXDataPoint, position.x, position.y, position.z);
    }
    return store(object, kJogPosition, chain) == Tarn::eOk;
}
