/*
 * Keeps the values of the dimension variables as one array in a data set and reaches them by
 * header key, by numeric code or by typed accessors. The accessors read straight from the array;
 * most setters pass through a check before the value is stored and the changed flag is set. Binary
 * filing walks the variables in ascending code order, so the sorted key list made at first use
 * fixes the layout of the file as well as the lookup by code. One filing loop serves both
 * directions through a pair of get and put functions, and formats before 2000 fall back to
 * separate older forms. Arrow names still pending are resolved to ids in a later step, which needs
 * the database to be set.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "database/header/dimension_variable_codes.h"
#include "symbols/dim_styles/dim_value_reads.h"
#include "symbols/dim_styles/dim_var_filing.h"

#include <algorithm>
#include <atomic>

using kodb::HeaderKey;
using kodb::HeaderType;
using kodb::HeaderValue;

namespace kodb {

namespace {

// The variable keys sorted by their codes. The binary search in dimVarOfCode needs this order, and
// fileDimValues writes and reads untagged values in it, so a change of order would change the file
// layout.
struct CodeOrder
{
    std::array<HeaderKey, kDimVarCount> keys{};

    CodeOrder()
    {
        for (std::size_t i = 0; i < kDimVarCount; ++i)
            keys[i] = dimVarKey(i);
        std::sort(keys.begin(), keys.end(),
                  [](HeaderKey left, HeaderKey right) { return dimVarCode(left) < dimVarCode(right); });
    }
};

const CodeOrder& codeOrder()
{
    // Built on the first call and shared from then on; the language makes the initialization of a
    // local static happen once even when several threads arrive together.
    static const CodeOrder order;
    return order;
}

} // namespace

std::int16_t dimVarCode(HeaderKey key)
{
    return headerVariable(key).code;
}

const std::array<HeaderKey, kDimVarCount>& dimVarsByCode()
{
    return codeOrder().keys;
}

// Finds the first key whose code is not below the wanted one, then checks for equality, since the
// search also stops at a neighbour. With codes 5 and 7 side by side, a search for 6 stops at 7 and
// answers nothing. The comparison is made in 32 bits, so a code outside the 16-bit range matches
// no variable.
std::optional<HeaderKey> dimVarOfCode(std::int32_t code)
{
    const auto& keys = dimVarsByCode();
    const auto found = std::lower_bound(keys.begin(), keys.end(), code,
                                        [](HeaderKey key, std::int32_t wanted) { return dimVarCode(key) < wanted; });
    if (found == keys.end() || dimVarCode(*found) != code)
        return std::nullopt;
    return *found;
}

// Tells the variables that fileDimValues leaves out of formats before the 2010 one, except in the
// shifted releases, which hold them too. A variable wrongly listed or left out here would shift
// every value after it in those files.
bool is2007DimVar(std::int32_t code)
{
    switch (code) {
    case kodb::dimvar::kDimfxl:
    case kodb::dimvar::kDimjogang:
    case kodb::dimvar::kDimtfill:
    case kodb::dimvar::kDimtfillclr:
    case kodb::dimvar::kDimarcsym:
    case kodb::dimvar::kDimfxlon:
    case kodb::dimvar::kDimltype:
    case kodb::dimvar::kDimltex1:
    case kodb::dimvar::kDimltex2: return true;
    default: return false;
    }
}

// The list ends with a 0, which is how r14RoundTripResbuf finds its end; new codes go before it.
const std::int16_t* r14RoundTripVars()
{
    static const std::int16_t codes[] = {kodb::dimvar::kDimadec,   kodb::dimvar::kDimatfit, kodb::dimvar::kDimaltrnd,
                                         kodb::dimvar::kDimazin,   kodb::dimvar::kDimdsep,  kodb::dimvar::kDimfrac,
                                         kodb::dimvar::kDimldrblk, kodb::dimvar::kDimlunit, kodb::dimvar::kDimlwd,
                                         kodb::dimvar::kDimlwe,    kodb::dimvar::kDimtmove, kodb::dimvar::kDimblk,
                                         kodb::dimvar::kDimblk1,   kodb::dimvar::kDimblk2,  0};
    return codes;
}

Tarn::ErrorStatus checkDimVarValue(HeaderKey key, const HeaderValue& value)
{
    return checkHeaderValue(key, value);
}

// The binary form of one value, by its kind.

Tarn::ErrorStatus writeDimValue(KoDbZsfFiler* filer, HeaderKey key, const HeaderValue& value)
{
    // The file holds no tag that tells the kind of a value, so each branch here must match the
    // branch of the same type in readDimValue. Types without a branch of their own go out as
    // 16-bit integers.
    switch (headerVariable(key).type) {
    case HeaderType::kBool: return filer->writeBool(value.integer != 0);
    case HeaderType::kReal: return filer->writeDouble(value.real[0]);
    case HeaderType::kObjectId: return filer->writeHardPointerId(KoDbHardPointerId(value.id));
    case HeaderType::kColor: return value.color.zsfOut(filer);
    case HeaderType::kString: return filer->writeString(value.text.c_str());
    default: return filer->writeInt16(static_cast<std::int16_t>(value.integer));
    }
}

// Replaces only the member of the value that belongs to the variable's type, and only when the
// read succeeds; otherwise the caller's value stays as it came in. The answer is the state of the
// filer after the read.
Tarn::ErrorStatus readDimValue(KoDbZsfFiler* filer, HeaderKey key, HeaderValue& value)
{
    switch (headerVariable(key).type) {
    case HeaderType::kBool: {
        bool on = false;
        if (filer->readBool(&on) == Tarn::eOk)
            value.integer = on ? 1 : 0;
        break;
    }
    case HeaderType::kReal: {
        double real = 0.0;
        if (filer->readDouble(&real) == Tarn::eOk)
            value.real[0] = real;
        break;
    }
    case HeaderType::kObjectId: {
        KoDbHardPointerId id;
        const Tarn::ErrorStatus status = filer->readHardPointerId(&id);
        // The filer's status has to be put back to eOk here, because it is what this function
        // returns at its end, and fileDimValues stops at the first status that is not eOk. The id
        // becomes null, whatever the value held before.
        if (status == Tarn::eUnknownHandle) {
            // A handle that the file does not hold leaves the default; the read goes on.
            filer->setFilerStatus(Tarn::eOk);
            value.id = KoDbObjectId();
        } else if (status == Tarn::eOk) {
            value.id = id;
        }
        break;
    }
    case HeaderType::kColor: {
        KoCmColor color;
        if (color.zsfIn(filer) == Tarn::eOk)
            value.color = color;
        break;
    }
    case HeaderType::kString: {
        KoString text;
        // A string cannot be assigned from a null pointer, so a text without a buffer is taken as
        // empty.
        if (filer->readString(text) == Tarn::eOk)
            value.text = text.kwszPtr() ? text.kwszPtr() : u"";
        break;
    }
    default: {
        std::int16_t number = 0;
        if (filer->readInt16(&number) == Tarn::eOk)
            value.integer = number;
        break;
    }
    }
    return filer->filerStatus();
}

// Files all variables one after the other in code order. Formats before 2000, or a filer that
// cannot tell its version, give eNotApplicable before any value is read or written, so the caller
// can still switch to the older form from the same position.
Tarn::ErrorStatus fileDimValues(KoDbZsfFiler* filer, const DimValueAccess& access, bool reading)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk || version < KoDb::kZsf2000)
        return Tarn::eNotApplicable;
    // One maintenance release of the first format with these variables wrote every variable, with DIMALTRND
    // moved to just before DIMDEC.
    constexpr std::int32_t kFirstShiftedMaintenance = 41;
    constexpr std::int32_t kLastShiftedMaintenance = 43;
    // Only reading has to cope with the shifted layout; writing uses the regular order. In the
    // 2000 format, maintenance release 42 is read as shifted, while 40 and 44 are read in the
    // regular way.
    const bool shifted = reading && version == KoDb::kZsf2000 && maintenance >= kFirstShiftedMaintenance &&
                         maintenance <= kLastShiftedMaintenance;
    // A shifted file holds the newer variables although its version is 2000, so it must not skip
    // them.
    const bool newer = version >= KoDb::kZsf2010Beta || shifted;
    for (const HeaderKey key : dimVarsByCode()) {
        if (!newer && is2007DimVar(dimVarCode(key)))
            continue;
        // In a shifted file this value does not stand at its place by code. Reading it here would
        // consume the value of the next variable and misplace the rest; it is read just ahead of
        // DIMDEC below.
        if (shifted && key == HeaderKey::kDimaltrnd)
            continue;
        if (shifted && key == HeaderKey::kDimdec) {
            HeaderValue rounding = access.get(HeaderKey::kDimaltrnd);
            if (readDimValue(filer, HeaderKey::kDimaltrnd, rounding) != Tarn::eOk)
                return filer->filerStatus();
            access.put(HeaderKey::kDimaltrnd, rounding);
        }
        if (reading) {
            // Starts from the present value, because readDimValue fills in just one member and may
            // leave even that one alone.
            HeaderValue value = access.get(key);
            if (readDimValue(filer, key, value) != Tarn::eOk)
                return filer->filerStatus();
            access.put(key, value);
        } else if (writeDimValue(filer, key, access.get(key)) != Tarn::eOk) {
            return filer->filerStatus();
        }
    }
    return filer->filerStatus();
}

} // namespace kodb

// The sets of values by code

const HeaderValue* KoDmPropertyBaseSet::find(std::int32_t code) const
{
    const auto found = mValues.find(static_cast<std::int16_t>(code));
    return found == mValues.end() ? nullptr : &found->second;
}

// Accepts only codes of dimension variables, so that each code in the set can be turned back into
// a key. A value already held under the code is replaced. The value itself is not checked here;
// that happens when it is set on a data set.
Tarn::ErrorStatus KoDmPropertyBaseSet::put(std::int32_t code, const HeaderValue& value)
{
    if (!kodb::dimVarOfCode(code))
        return Tarn::eKeyNotFound;
    mValues[static_cast<std::int16_t>(code)] = value;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDmPropertyBaseSet::remove(std::int32_t code)
{
    return mValues.erase(static_cast<std::int16_t>(code)) != 0 ? Tarn::eOk : Tarn::eKeyNotFound;
}

// The data set

namespace {

// The initial value of every variable, in the order of the data set, read from the variable table once.
const std::array<HeaderValue, kodb::kDimVarCount>& initialDimValues()
{
    // Filled by a lambda that runs once, at the first call. The array is indexed by the position
    // of a variable in dimVarKey, not by code order, and isDefault relies on that through
    // dimVarIndex.
    static const std::array<HeaderValue, kodb::kDimVarCount> values = [] {
        std::array<HeaderValue, kodb::kDimVarCount> initial;
        for (std::size_t i = 0; i < kodb::kDimVarCount; ++i)
            initial[i] = kodb::initialHeaderValue(kodb::dimVarKey(i));
        return initial;
    }();
    return values;
}

} // namespace

namespace {

// Thread rule: any thread takes the next stamp at once; no two takings answer the same.
std::atomic<std::uint64_t> gLastStamp{0};

} // namespace

// Adding returns the number before the addition, so the first stamp is 1 and the starting 0 is not
// handed out. Relaxed order is enough, since callers need distinct numbers and no other memory is
// published through the counter.
std::uint64_t KoDmDimstyleData::nextStamp()
{
    return gLastStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

KoDmDimstyleData::KoDmDimstyleData(KoDbDatabase* database) : mValues(initialDimValues()), mDatabase(database) {}

KoDmDimstyleData::KoDmDimstyleData(const KoDmDimstyleData& other) = default;
KoDmDimstyleData& KoDmDimstyleData::operator=(const KoDmDimstyleData& other) = default;
KoDmDimstyleData::~KoDmDimstyleData() = default;

Tarn::ErrorStatus KoDmDimstyleData::setDatabase(KoDbDatabase* database)
{
    mDatabase = database;
    return Tarn::eOk;
}

// Stores a value only if it passes the check for its variable. The changed flag tells the outcome
// of this latest call: an accepted value sets it, and a refused one clears it and leaves the
// stored value as it was.
Tarn::ErrorStatus KoDmDimstyleData::setValue(HeaderKey key, const HeaderValue& value)
{
    const Tarn::ErrorStatus status = kodb::checkDimVarValue(key, value);
    mChanged = status == Tarn::eOk;
    if (mChanged)
        storeValue(key, value);
    return status;
}

// Compares by the type of the variable. The result decides what is saved for older formats:
// variables at their initial value are left out there and are taken as initial when read back.
bool KoDmDimstyleData::isDefault(HeaderKey key) const
{
    return value(key).equals(initialDimValues()[kodb::dimVarIndex(key)], kodb::headerVariable(key).type);
}

const HeaderValue* KoDmDimstyleData::tryFind(std::int32_t code) const
{
    const auto key = kodb::dimVarOfCode(code);
    return key ? &value(*key) : nullptr;
}

// An unknown code is answered before setValue is reached, so unlike a refused value it leaves the
// changed flag alone.
Tarn::ErrorStatus KoDmDimstyleData::set(std::int32_t code, const HeaderValue& newValue)
{
    const auto key = kodb::dimVarOfCode(code);
    if (!key)
        return Tarn::eKeyNotFound;
    return setValue(*key, newValue);
}

// The copy below names every member of a value: one added to the value must be added there too.
static_assert(sizeof(HeaderValue) == 2 * sizeof(std::int32_t) + 3 * sizeof(double) + sizeof(KoDbObjectId) +
                                         sizeof(std::u16string) + sizeof(KoCmColor));

// Takes over the values and their stamp. The database, the pending arrow names and the changed
// flag of this set stay its own, which is the difference from the assignment operator.
Tarn::ErrorStatus KoDmDimstyleData::copyFrom(const KoDmDimstyleData& other)
{
    // Value by value, as the array's own copy does it; most variables hold no text, and two empty texts are
    // already equal.
    for (std::size_t i = 0; i < kodb::kDimVarCount; ++i) {
        HeaderValue& to = mValues[i];
        const HeaderValue& from = other.mValues[i];
        to.integer = from.integer;
        to.milliseconds = from.milliseconds;
        to.real[0] = from.real[0];
        to.real[1] = from.real[1];
        to.real[2] = from.real[2];
        to.id = from.id;
        if (!to.text.empty() || !from.text.empty())
            to.text = from.text;
        to.color = from.color;
    }
    // Equal stamps mean equal values, so the stamp may be shared only now that every value has
    // been copied.
    mStamp = other.mStamp;
    return Tarn::eOk;
}

// Collects the variables in which the two sets differ, with the value of the other set. If
// DIMSCALE is 1.0 here and 2.0 there, the result holds 2.0 under its code. Entries already in the
// result are kept unless the same code is put again.
Tarn::ErrorStatus KoDmDimstyleData::diff(const KoDmDimstyleData& other, KoDmPropertyBaseSet& out) const
{
    for (const HeaderKey key : kodb::dimVarsByCode()) {
        if (!value(key).equals(other.value(key), kodb::headerVariable(key).type))
            (void)out.put(kodb::dimVarCode(key), other.value(key));
    }
    return Tarn::eOk;
}

// The typed accessors, one pair per row.

// clang-format off
#define KODB_DIM_DEFINE(type, token, g, s, k, make) \
    type KoDmDimstyleData::g() const { return kodb::dimread::read##token(value(HeaderKey::k)); } \
    Tarn::ErrorStatus KoDmDimstyleData::s(type value) { return setValue(HeaderKey::k, make); }
// Each row names the type of a setter's argument and how it is wrapped as a value. Numbers,
// switches and colours all go through setValue and can be refused there.
#define KODB_DIM_DEFINE_Bool(g, s, k) KODB_DIM_DEFINE(bool, Bool, g, s, k, HeaderValue::ofInt(value ? 1 : 0))
#define KODB_DIM_DEFINE_Byte(g, s, k) KODB_DIM_DEFINE(std::int32_t, Byte, g, s, k, HeaderValue::ofInt(value))
#define KODB_DIM_DEFINE_Int(g, s, k) KODB_DIM_DEFINE(std::int32_t, Int, g, s, k, HeaderValue::ofInt(value))
#define KODB_DIM_DEFINE_Char16(g, s, k) KODB_DIM_DEFINE(char16_t, Char16, g, s, k, HeaderValue::ofInt(value))
#define KODB_DIM_DEFINE_LineWeight(g, s, k) KODB_DIM_DEFINE(std::int32_t, LineWeight, g, s, k, HeaderValue::ofInt(value))
#define KODB_DIM_DEFINE_Real(g, s, k) KODB_DIM_DEFINE(double, Real, g, s, k, HeaderValue::ofReal(value))
// Ids take the way through setIdValue, which refuses annotative blocks as arrowheads before the
// common check.
#define KODB_DIM_DEFINE_Id(g, s, k) \
    KoDbObjectId KoDmDimstyleData::g() const { return kodb::dimread::readId(value(HeaderKey::k)); } \
    Tarn::ErrorStatus KoDmDimstyleData::s(KoDbObjectId value) { return setIdValue(HeaderKey::k, value); }
#define KODB_DIM_DEFINE_Color(g, s, k) \
    KoCmColor KoDmDimstyleData::g() const { return kodb::dimread::readColor(value(HeaderKey::k)); } \
    Tarn::ErrorStatus KoDmDimstyleData::s(const KoCmColor& value) { return setValue(HeaderKey::k, HeaderValue::ofColor(value)); }
// Texts are stored without the check, so these setters answer eOk and set the changed flag each
// time. The getter hands out a pointer rather than a copy, so keep it no longer than the stored
// value stays unchanged.
#define KODB_DIM_DEFINE_String(g, s, k) \
    const char16_t* KoDmDimstyleData::g() const { return kodb::dimread::readString(value(HeaderKey::k)); } \
    Tarn::ErrorStatus KoDmDimstyleData::s(const char16_t* value) { storeValue(HeaderKey::k, HeaderValue::ofText(value)); mChanged = true; return Tarn::eOk; }
// Every row of the included list expands to one getter and one setter; a variable added there
// needs a matching macro for its type above.
#define KODB_HEADER_VARIABLE(key, name, getter, setter, type, ...) KODB_DIM_DEFINE_##type(getter, setter, key)
#include <kodb/database/header/dimension_variables.inc>
#undef KODB_HEADER_VARIABLE
// clang-format on

Tarn::ErrorStatus KoDmDimstyleData::setIdValue(HeaderKey key, KoDbObjectId id)
{
    const bool arrow = key == HeaderKey::kDimblk || key == HeaderKey::kDimblk1 || key == HeaderKey::kDimblk2 ||
                       key == HeaderKey::kDimldrblk;
    // An annotative block cannot serve as an arrowhead. The refusal clears the changed flag, just
    // as setValue does for a value that fails its check.
    if (arrow && kodb::isAnnotativeBlock(id)) {
        mChanged = false;
        return Tarn::eNotApplicable;
    }
    return setValue(key, HeaderValue::ofId(id));
}

// Looks the arrow up by name in the set's own database and then uses the setter by id, so the rule
// against annotative blocks holds for names too. When the lookup fails, neither the variable nor
// the changed flag is touched.
Tarn::ErrorStatus KoDmDimstyleData::setArrowByName(HeaderKey key, const char16_t* name)
{
    KoDbObjectId id;
    const Tarn::ErrorStatus status = KoDmUtil::getArrowId(name, id, mDatabase);
    if (status != Tarn::eOk)
        return status;
    switch (key) {
    case HeaderKey::kDimblk: return setDimblk(id);
    case HeaderKey::kDimblk1: return setDimblk1(id);
    case HeaderKey::kDimblk2: return setDimblk2(id);
    default: return setDimldrblk(id);
    }
}

Tarn::ErrorStatus KoDmDimstyleData::setDimblk(const char16_t* name)
{
    return setArrowByName(HeaderKey::kDimblk, name);
}
Tarn::ErrorStatus KoDmDimstyleData::setDimblk1(const char16_t* name)
{
    return setArrowByName(HeaderKey::kDimblk1, name);
}
Tarn::ErrorStatus KoDmDimstyleData::setDimblk2(const char16_t* name)
{
    return setArrowByName(HeaderKey::kDimblk2, name);
}
Tarn::ErrorStatus KoDmDimstyleData::setDimldrblk(const char16_t* name)
{
    return setArrowByName(HeaderKey::kDimldrblk, name);
}

// Binary filing

namespace {

// Values read from a file go in through storeValue, without the check and without setting the
// changed flag by way of setValue. Both functions refer to the data set itself, so they must not
// outlive it.
kodb::DimValueAccess accessOf(KoDmDimstyleData& data)
{
    return {[&data](HeaderKey key) { return data.value(key); },
            [&data](HeaderKey key, const HeaderValue& value) { data.storeValue(key, value); }};
}

// Chosen when the data set is const, which is the case for writing. Its put does nothing, as
// fileDimValues calls put only while reading.
kodb::DimValueAccess accessOf(const KoDmDimstyleData& data)
{
    return {[&data](HeaderKey key) { return data.value(key); }, [](HeaderKey, const HeaderValue&) {}};
}

} // namespace

// eNotApplicable comes back before anything is written, so the older form starts on an untouched
// filer.
Tarn::ErrorStatus KoDmDimstyleData::zsfOut(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = kodb::fileDimValues(filer, accessOf(*this), false);
    return status == Tarn::eNotApplicable ? zsfOutOlder(filer) : status;
}

// The angularChild argument matters only to the older form; from the 2000 format on it has no
// effect.
Tarn::ErrorStatus KoDmDimstyleData::zsfIn(KoDbZsfFiler* filer, bool angularChild)
{
    const Tarn::ErrorStatus status = kodb::fileDimValues(filer, accessOf(*this), true);
    return status == Tarn::eNotApplicable ? zsfInOlder(filer, angularChild) : status;
}

// The indexes 0, 1 and 2 stand for DIMBLK, DIMBLK1 and DIMBLK2, the order cleanupR14Dimblks uses.
// An index out of range or a slot without a name gives null. The pointer leads into the data set
// and ends with the pending name.
const char16_t* KoDmDimstyleData::pendingArrowName(int which) const
{
    if (which < 0 || which > 2 || !mPendingArrows[static_cast<std::size_t>(which)])
        return nullptr;
    return mPendingArrows[static_cast<std::size_t>(which)]->c_str();
}

// The leader arrow follows the first arrow when DIMSAH is on and DIMBLK1 holds a valid id, and
// DIMBLK in every other case.
void KoDmDimstyleData::deriveLeaderArrow()
{
    const KoDbObjectId first = dimblk1();
    (void)setDimldrblk(dimsah() && first.isValid() ? first : dimblk());
}

// Turns the pending arrow names into ids. It needs the database that holds the blocks, so
// setDatabase comes first. A name that is not found leaves its variable unchanged.
Tarn::ErrorStatus KoDmDimstyleData::cleanupR14Dimblks()
{
    static constexpr HeaderKey keys[] = {HeaderKey::kDimblk, HeaderKey::kDimblk1, HeaderKey::kDimblk2};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!mPendingArrows[i] || mPendingArrows[i]->empty())
            continue;
        KoDbObjectId id;
        if (KoDmUtil::findArrowId(mPendingArrows[i]->c_str(), id, mDatabase) == Tarn::eOk)
            (void)setIdValue(keys[i], id);
    }
    // All names are dropped, found or not, so a second call just sets the leader arrow again.
    for (auto& pending : mPendingArrows)
        pending.reset();
    // The leader arrow is derived last because it reads the arrows set in the loop above.
    const KoDbObjectId first = dimblk1();
    return setDimldrblk(dimsah() && first.isValid() ? first : dimblk());
}
