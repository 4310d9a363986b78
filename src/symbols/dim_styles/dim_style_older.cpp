// The dimension variables in the binary layout of the formats before version 22, and in the exchange format.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/entity_name.h>
#include <kodb/database/resbuf/group_codes.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_style_data.h>
#include <kodb/symbols/dim_styles/dim_util.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/header/dimension_variable_codes.h"
#include "symbols/dim_styles/dim_var_filing.h"

using kodb::HeaderKey;
using kodb::HeaderType;
using kodb::HeaderValue;

namespace {

// A data set that has no database yet uses the host's working one for its lookups. The result is
// still null when there is no host or the host has no working database, so a caller has to expect
// null.
KoDbDatabase* databaseOrWorking(KoDbDatabase* database)
{
    if (database)
        return database;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    return host ? host->workingDatabase() : nullptr;
}

// The order is a contract: zsfOutOlder writes the three names in it, and readOlderArrowNames uses
// the same index for the name read, the key here and the slot in mPendingArrows.
constexpr HeaderKey kArrowKeys[] = {HeaderKey::kDimblk, HeaderKey::kDimblk1, HeaderKey::kDimblk2};

// Bits, bytes and shorts of the fixed layout, each written from and read into a data set through its setters.
struct OlderField
{
    // The kind fixes how many bytes a field takes in the stream and which member carries it: the
    // first three go through HeaderValue::integer, kReal through real[0].
    enum class Kind : std::uint8_t { kBit, kByte, kShort, kReal };
    HeaderKey key;
    Kind kind;
};

using K = OlderField::Kind;

// The order of the entries is the order in the stream. Only bare values are filed, with no key or
// tag, so adding, dropping or moving an entry shifts every later value onto the wrong variable.
// The same holds for the three tables below.
constexpr OlderField kFlagsAndCounts[] = {
    {HeaderKey::kDimtol, K::kBit},   {HeaderKey::kDimlim, K::kBit},   {HeaderKey::kDimtih, K::kBit},
    {HeaderKey::kDimtoh, K::kBit},   {HeaderKey::kDimse1, K::kBit},   {HeaderKey::kDimse2, K::kBit},
    {HeaderKey::kDimalt, K::kBit},   {HeaderKey::kDimtofl, K::kBit},  {HeaderKey::kDimsah, K::kBit},
    {HeaderKey::kDimtix, K::kBit},   {HeaderKey::kDimsoxd, K::kBit},  {HeaderKey::kDimaltd, K::kByte},
    {HeaderKey::kDimzin, K::kByte},  {HeaderKey::kDimsd1, K::kBit},   {HeaderKey::kDimsd2, K::kBit},
    {HeaderKey::kDimtolj, K::kByte}, {HeaderKey::kDimjust, K::kByte},
};
// DIMFIT comes between the two runs.
constexpr OlderField kAfterFit[] = {
    {HeaderKey::kDimupt, K::kBit},    {HeaderKey::kDimtzin, K::kByte}, {HeaderKey::kDimaltz, K::kByte},
    {HeaderKey::kDimalttz, K::kByte}, {HeaderKey::kDimtad, K::kByte},
};
// DIMUNIT comes before these.
constexpr OlderField kAfterUnit[] = {
    {HeaderKey::kDimaunit, K::kShort}, {HeaderKey::kDimdec, K::kShort},   {HeaderKey::kDimtdec, K::kShort},
    {HeaderKey::kDimaltu, K::kShort},  {HeaderKey::kDimalttd, K::kShort},
};
// DIMTXSTY comes before these.
constexpr OlderField kReals[] = {
    {HeaderKey::kDimscale, K::kReal}, {HeaderKey::kDimasz, K::kReal},  {HeaderKey::kDimexo, K::kReal},
    {HeaderKey::kDimdli, K::kReal},   {HeaderKey::kDimexe, K::kReal},  {HeaderKey::kDimrnd, K::kReal},
    {HeaderKey::kDimdle, K::kReal},   {HeaderKey::kDimtp, K::kReal},   {HeaderKey::kDimtm, K::kReal},
    {HeaderKey::kDimtxt, K::kReal},   {HeaderKey::kDimcen, K::kReal},  {HeaderKey::kDimtsz, K::kReal},
    {HeaderKey::kDimaltf, K::kReal},  {HeaderKey::kDimlfac, K::kReal}, {HeaderKey::kDimtvp, K::kReal},
    {HeaderKey::kDimtfac, K::kReal},  {HeaderKey::kDimgap, K::kReal},
};

// Write results are dropped here on purpose of brevity in the callers' loops: zsfOutOlder asks the
// filer for its status after the runs.
void writeField(KoDbZsfFiler* filer, const KoDmDimstyleData& data, const OlderField& field)
{
    const HeaderValue& value = data.value(field.key);
    switch (field.kind) {
    // Any nonzero integer goes out as true, so a 2 would come back as 1.
    case K::kBit: (void)filer->writeBool(value.integer != 0); break;
    // The cast keeps the low eight bits. Values from 0 to 255 survive a round trip, while a 256
    // would come back as 0.
    case K::kByte: (void)filer->writeUInt8(static_cast<std::uint8_t>(value.integer)); break;
    case K::kShort: (void)filer->writeInt16(static_cast<std::int16_t>(value.integer)); break;
    case K::kReal: (void)filer->writeDouble(value.real[0]); break;
    }
}

// Reads one field; the value goes through the variable's check, so a refused value leaves the variable as it was.
bool readField(KoDbZsfFiler* filer, KoDmDimstyleData& data, const OlderField& field, std::int32_t* read = nullptr)
{
    // Only the member that matches the kind is filled in; the rest of the fresh value stays as
    // constructed.
    HeaderValue value;
    switch (field.kind) {
    case K::kBit: {
        bool on = false;
        if (filer->readBool(&on) != Tarn::eOk)
            return false;
        value.integer = on ? 1 : 0;
        break;
    }
    case K::kByte: {
        std::uint8_t byte = 0;
        if (filer->readUInt8(&byte) != Tarn::eOk)
            return false;
        // The byte is unsigned, so it widens to a number from 0 to 255 and never to a negative
        // one.
        value.integer = byte;
        break;
    }
    case K::kShort: {
        std::int16_t number = 0;
        if (filer->readInt16(&number) != Tarn::eOk)
            return false;
        // The short is signed and widens with its sign, so a filed -1 arrives as -1 and not as
        // 65535.
        value.integer = number;
        break;
    }
    case K::kReal:
        if (filer->readDouble(&value.real[0]) != Tarn::eOk)
            return false;
        break;
    }
    // The caller gets the number as filed, taken before the check in setValue, so it is available
    // even when the variable refuses it.
    if (read)
        *read = value.integer;
    (void)data.setValue(field.key, value);
    // A refused value still counts as read: its bytes are consumed and the next field starts at
    // the right place. False means only that the filer failed.
    return true;
}

} // namespace

// The sequence must stay in step with zsfInOlder: flags and counts, the fit byte, the run after
// it, the unit short, the run after that, the text style id, the reals, two strings, three arrow
// names and three colors.
Tarn::ErrorStatus KoDmDimstyleData::zsfOutOlder(KoDbZsfFiler* filer) const
{
    for (const OlderField& field : kFlagsAndCounts)
        writeField(filer, *this, field);
    (void)filer->writeUInt8(static_cast<std::uint8_t>(KoDmUtil::dimfit(dimatfit(), dimtmove())));
    // The fit byte written just before packs DIMATFIT and DIMTMOVE into one legacy number; the
    // reader splits it again with KoDmUtil::dimatfit and KoDmUtil::dimtmove.
    for (const OlderField& field : kAfterFit)
        writeField(filer, *this, field);
    (void)filer->writeInt16(static_cast<std::int16_t>(KoDmUtil::dimunit(dimlunit(), dimfrac())));
    // The unit short works the same way: DIMLUNIT and DIMFRAC leave as one number and are
    // separated on reading.
    for (const OlderField& field : kAfterUnit)
        writeField(filer, *this, field);
    (void)filer->writeHardPointerId(KoDbHardPointerId(dimtxsty()));
    for (const OlderField& field : kReals)
        writeField(filer, *this, field);
    (void)filer->writeString(dimpost());
    (void)filer->writeString(dimapost());
    // This layout stores arrowheads by name, so each id is turned into its global name here and
    // readOlderArrowNames has to find the id again.
    for (const HeaderKey key : kArrowKeys)
        (void)filer->writeString(KoDmUtil::globalArrowName(value(key).id));
    // The writes so far dropped their results, so this is where a failure among them surfaces,
    // before any color is written.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    for (const HeaderKey key : {HeaderKey::kDimclrd, HeaderKey::kDimclre, HeaderKey::kDimclrt}) {
        if (const Tarn::ErrorStatus status = value(key).color.zsfOut(filer); status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

// Values are recognized by position alone, so the first failed read ends the method: nothing after
// it could be matched to its variable. What was already set is not rolled back. For angularChild
// the filed DIMDEC also becomes DIMADEC.
Tarn::ErrorStatus KoDmDimstyleData::zsfInOlder(KoDbZsfFiler* filer, bool angularChild)
{
    // The answer is the filer's status whenever a read failed; the values read before that keep what they got.
    for (const OlderField& field : kFlagsAndCounts)
        if (!readField(filer, *this, field))
            return filer->filerStatus();
    std::uint8_t fit = 0;
    if (filer->readUInt8(&fit) != Tarn::eOk)
        return filer->filerStatus();
    // Fit codes above 5 are read as 3, so a 9 becomes 3 while 0 to 5 pass unchanged. The byte is
    // unsigned and needs no lower check. The one code then sets both DIMATFIT and DIMTMOVE.
    const std::int32_t legacyFit = fit > 5 ? 3 : fit;
    (void)setDimatfit(KoDmUtil::dimatfit(legacyFit));
    (void)setDimtmove(KoDmUtil::dimtmove(legacyFit));
    for (const OlderField& field : kAfterFit)
        if (!readField(filer, *this, field))
            return filer->filerStatus();
    std::int16_t unit = 0;
    if (filer->readInt16(&unit) != Tarn::eOk)
        return filer->filerStatus();
    // Units outside 1 to 8 are read as 2: 0, 9 and -3 all become 2, while 8 stays 8. The short is
    // signed, so both ends are tested before the code is split into DIMLUNIT and DIMFRAC.
    const std::int32_t legacyUnit = unit < 1 || unit > 8 ? 2 : unit;
    (void)setDimlunit(KoDmUtil::dimlunit(legacyUnit));
    (void)setDimfrac(KoDmUtil::dimfrac(legacyUnit));
    for (const OlderField& field : kAfterUnit) {
        // Receives the number as filed, so that DIMADEC below is offered what the stream held and
        // not what DIMDEC ended up with after its own check.
        std::int32_t read = 0;
        if (!readField(filer, *this, field, &read))
            return filer->filerStatus();
        // An angular child style kept its angle precision in DIMDEC.
        if (angularChild && field.key == HeaderKey::kDimdec)
            (void)setDimadec(read);
    }
    // Starts from the id the set already holds, so anything readDimValue leaves untouched is
    // handed back unchanged.
    HeaderValue textStyle = value(HeaderKey::kDimtxsty);
    if (kodb::readDimValue(filer, HeaderKey::kDimtxsty, textStyle) != Tarn::eOk)
        return filer->filerStatus();
    (void)setDimtxsty(textStyle.id);
    for (const OlderField& field : kReals)
        if (!readField(filer, *this, field))
            return filer->filerStatus();
    for (const HeaderKey key : {HeaderKey::kDimpost, HeaderKey::kDimapost}) {
        HeaderValue text;
        if (kodb::readDimValue(filer, key, text) != Tarn::eOk)
            return filer->filerStatus();
        // The two strings go in through storeValue, not through the checked setValue that
        // readField uses.
        storeValue(key, text);
    }
    // The names sit between the strings and the colors. A name that cannot be resolved is no
    // failure here; only a failed read stops the method.
    if (readOlderArrowNames(filer) != Tarn::eOk)
        return filer->filerStatus();
    Tarn::ErrorStatus last = Tarn::eOk;
    for (const HeaderKey key : {HeaderKey::kDimclrd, HeaderKey::kDimclre, HeaderKey::kDimclrt}) {
        KoCmColor color;
        if (color.zsfIn(filer) != Tarn::eOk)
            return filer->filerStatus();
        last = setValue(key, HeaderValue::ofColor(color));
    }
    return filer->filerStatus() != Tarn::eOk ? filer->filerStatus() : last;
}

// The arrowheads of the older layout are block names. Those that the database can resolve now become ids; the
// others stay pending until cleanupR14Dimblks (or resolvePendingDimensionArrows), once the blocks are read.
Tarn::ErrorStatus KoDmDimstyleData::readOlderArrowNames(KoDbZsfFiler* filer)
{
    // All three strings leave the stream before any is looked up, so a failed read returns with
    // the arrow variables and the pending slots still as they were.
    std::u16string names[3];
    for (auto& name : names) {
        KoString text;
        if (filer->readString(text) != Tarn::eOk)
            return filer->filerStatus();
        // A KoString may hand out a null pointer, which must not be assigned to a std::u16string,
        // so null becomes the empty string.
        name = text.kwszPtr() ? text.kwszPtr() : u"";
    }
    KoDbDatabase* database = databaseOrWorking(mDatabase);
    bool allResolved = true;
    for (std::size_t i = 0; i < 3; ++i) {
        // Clears what an earlier read may have left; otherwise a stale name could later replace
        // the arrowhead that is resolved now.
        mPendingArrows[i].reset();
        KoDbObjectId id;
        const Tarn::ErrorStatus found = KoDmUtil::findArrowId(names[i].c_str(), id, database);
        if (found == Tarn::eOk) {
            (void)setIdValue(kArrowKeys[i], id);
        } else {
            // The blocks may not be read yet: the name waits for cleanupR14Dimblks.
            mPendingArrows[i] = names[i];
            allResolved = false;
        }
    }
    // The leader arrow is derived only once all three ids are known. If DIMBLK resolves but
    // DIMBLK1 is still pending, the derivation is skipped here.
    if (allResolved)
        deriveLeaderArrow();
    // Pending names are a normal outcome and not an error, so the answer is eOk with one, two or
    // three of them still open.
    return Tarn::eOk;
}

// Exchange filing

namespace {

// When the filer cannot tell its version, known comes back false and the returned version means
// nothing, so callers must test known first.
KoDb::KoDbZsfVersion ztxVersionOf(const KoDbZtxFiler* filer, bool& known)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    known = filer->zsfVersion(version, maintenance) == Tarn::eOk;
    return version;
}

// The value of a group in a variable's form; false when the group's value kind does not fit the variable.
bool valueFromGroup(HeaderKey key, const resbuf& item, HeaderValue& value)
{
    // Starting from the variable's initial value keeps the members that the switch does not set in
    // a defined state.
    value = kodb::initialHeaderValue(key);
    switch (kodb::headerVariable(key).type) {
    case HeaderType::kReal: value.real[0] = item.resval.rreal; return true;
    case HeaderType::kString: value.text = item.resval.rstring ? item.resval.rstring : u""; return true;
    // A handle that yields no id makes the result false, and ztxIn then leaves the variable as it
    // is.
    case HeaderType::kObjectId: return kodbGetObjectId(value.id, item.resval.rlname) == Tarn::eOk;
    case HeaderType::kColor:
        return value.color.setColorIndex(static_cast<std::uint16_t>(item.resval.rint)) == Tarn::eOk;
    case HeaderType::kBool: value.integer = item.resval.rint != 0 ? 1 : 0; return true;
    default:
        // The group code decides which member of the result buffer holds the number: rlong for
        // 32-bit groups and rint for the others that end up here.
        value.integer = kodbGroupCodeToType(item.restype) == kKoDbTypeInt32 ? item.resval.rlong : item.resval.rint;
        return true;
    }
}

} // namespace

// Two layouts: before kZsf2000 a fixed list that files every variable in it, and from then on a
// list sorted by code that leaves out defaults. Both tag each value with its group code, so unlike
// the binary layout the reader does not depend on the order.
Tarn::ErrorStatus KoDmDimstyleData::ztxOut(KoDbZtxFiler* filer) const
{
    bool known = false;
    const KoDb::KoDbZsfVersion version = ztxVersionOf(filer, known);
    // An unknown version is treated as an old one. The test of known comes first because version
    // carries no meaning without it.
    if (!known || version < KoDb::kZsf2000) {
        // The fixed layout of release 14.
        (void)filer->writeString(kodb::dimvar::kDimpost, dimpost());
        (void)filer->writeString(kodb::dimvar::kDimapost, dimapost());
        (void)filer->writeString(kodb::dimvar::kLegacyDimblkName, KoDmUtil::globalArrowName(dimblk()));
        (void)filer->writeString(kodb::dimvar::kLegacyDimblk1Name, KoDmUtil::globalArrowName(dimblk1()));
        (void)filer->writeString(kodb::dimvar::kLegacyDimblk2Name, KoDmUtil::globalArrowName(dimblk2()));
        const HeaderKey reals[] = {HeaderKey::kDimscale, HeaderKey::kDimasz,  HeaderKey::kDimexo, HeaderKey::kDimdli,
                                   HeaderKey::kDimexe,   HeaderKey::kDimrnd,  HeaderKey::kDimdle, HeaderKey::kDimtp,
                                   HeaderKey::kDimtm,    HeaderKey::kDimtxt,  HeaderKey::kDimcen, HeaderKey::kDimtsz,
                                   HeaderKey::kDimaltf,  HeaderKey::kDimlfac, HeaderKey::kDimtvp, HeaderKey::kDimtfac,
                                   HeaderKey::kDimgap};
        for (const HeaderKey key : reals)
            (void)filer->writeDouble(kodb::dimVarCode(key), value(key).real[0]);
        // The order differs from the binary tables, with DIMTAD and DIMZIN in other places. That
        // is harmless here since ztxIn finds each variable by its code.
        const HeaderKey shorts[] = {HeaderKey::kDimtol, HeaderKey::kDimlim,  HeaderKey::kDimtih,  HeaderKey::kDimtoh,
                                    HeaderKey::kDimse1, HeaderKey::kDimse2,  HeaderKey::kDimtad,  HeaderKey::kDimzin,
                                    HeaderKey::kDimalt, HeaderKey::kDimaltd, HeaderKey::kDimtofl, HeaderKey::kDimsah,
                                    HeaderKey::kDimtix, HeaderKey::kDimsoxd};
        for (const HeaderKey key : shorts)
            (void)filer->writeInt16(kodb::dimVarCode(key), static_cast<std::int16_t>(value(key).integer));
        // Only the color index is filed, in a 16-bit group; the binary writer files the whole
        // color through KoCmColor::zsfOut instead.
        for (const HeaderKey key : {HeaderKey::kDimclrd, HeaderKey::kDimclre, HeaderKey::kDimclrt})
            (void)filer->writeInt16(kodb::dimVarCode(key), static_cast<std::int16_t>(value(key).color.colorIndex()));
        (void)filer->writeInt16(kodb::dimvar::kLegacyDimunit,
                                static_cast<std::int16_t>(KoDmUtil::dimunit(dimlunit(), dimfrac())));
        for (const HeaderKey key : {HeaderKey::kDimdec, HeaderKey::kDimtdec, HeaderKey::kDimaltu, HeaderKey::kDimalttd})
            (void)filer->writeInt16(kodb::dimVarCode(key), static_cast<std::int16_t>(value(key).integer));
        (void)filer->writeObjectId(kodb::dimvar::kDimtxsty, dimtxsty());
        (void)filer->writeInt16(kodb::dimvar::kDimaunit, static_cast<std::int16_t>(dimaunit()));
        // These go out through writeInt8, unlike the groups above, although the data set holds all
        // of them as plain integers.
        const HeaderKey bytes[] = {HeaderKey::kDimjust, HeaderKey::kDimsd1,  HeaderKey::kDimsd2,  HeaderKey::kDimtolj,
                                   HeaderKey::kDimtzin, HeaderKey::kDimaltz, HeaderKey::kDimalttz};
        for (const HeaderKey key : bytes)
            (void)filer->writeInt8(kodb::dimVarCode(key), static_cast<std::int8_t>(value(key).integer));
        (void)filer->writeInt8(kodb::dimvar::kLegacyDimfit,
                               static_cast<std::int8_t>(KoDmUtil::dimfit(dimatfit(), dimtmove())));
        return filer->writeInt16(kodb::dimvar::kDimupt, dimupt() ? 1 : 0);
    }
    for (const HeaderKey key : kodb::dimVarsByCode()) {
        const std::int16_t code = kodb::dimVarCode(key);
        if (version < KoDb::kZsf2010Beta && kodb::is2007DimVar(code))
            continue;
        // A variable at its default gets no group, and ztxIn does not touch a variable that has
        // none. The set that reads the file therefore has to hold the defaults beforehand.
        if (isDefault(key))
            continue;
        const HeaderValue& held = value(key);
        Tarn::ErrorStatus status = Tarn::eOk;
        switch (kodb::headerVariable(key).type) {
        case HeaderType::kReal: status = filer->writeDouble(code, held.real[0]); break;
        case HeaderType::kString: status = filer->writeString(code, held.text.c_str()); break;
        case HeaderType::kObjectId: status = filer->writeObjectId(code, held.id); break;
        case HeaderType::kColor:
            status = filer->writeInt16(code, static_cast<std::int16_t>(held.color.colorIndex()));
            break;
        default:
            // Integers and flags take the width of their group.
            switch (kodbGroupCodeToType(code)) {
            case kKoDbTypeInt32: status = filer->writeInt32(code, held.integer); break;
            case kKoDbTypeInt8: status = filer->writeInt8(code, static_cast<std::int8_t>(held.integer)); break;
            default: status = filer->writeInt16(code, static_cast<std::int16_t>(held.integer)); break;
            }
            break;
        }
        // Stops at the first failed write, so no later variable is filed after an error.
        if (status != Tarn::eOk)
            return status;
    }
    return filer->filerStatus();
}

// The record's name and flags arrive among the variables but do not belong to the data set. They
// are handed back, and KoDbDimStyleTableRecord::ztxInFields judges whether they are present and
// valid.
Tarn::ErrorStatus KoDmDimstyleData::ztxIn(KoDbZtxFiler* filer, bool& nameFound, std::u16string& name, bool& flagsFound,
                                          std::uint8_t& flags)
{
    // The results are reset first, so a caller never sees leftovers when a group is absent.
    nameFound = false;
    name.clear();
    flagsFound = false;
    flags = 0;
    // -1 stands for a group that has not been seen, since 0 can be read from a file. A negative
    // number in the file is thus treated like an absent group.
    std::int32_t legacyUnit = -1;
    std::int32_t legacyFit = -1;
    // The groups handed out stay the filer's.
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        const std::int16_t code = item.restype;
        switch (code) {
        case kodb::ztx::kSymbolName:
            nameFound = true;
            name = item.resval.rstring ? item.resval.rstring : u"";
            // Inside this switch, continue moves on to the next group, while break leads to the
            // variable lookup below.
            continue;
        case kodb::ztx::kSymbolFlags:
            // The first group 70 is the record's flags; a later one is DIMTFILLCLR, which the writer puts after
            // them under the same code.
            if (!flagsFound) {
                flagsFound = true;
                // Only the low byte is kept: a filed 0x140 yields 0x40.
                flags = static_cast<std::uint8_t>(item.resval.rint & 0xFF);
                continue;
            }
            break;
        case kodb::dimvar::kLegacyDimblkName:
        case kodb::dimvar::kLegacyDimblk1Name:
        case kodb::dimvar::kLegacyDimblk2Name:
            // The slot is the distance from the first code, which relies on the three codes being
            // consecutive: DIMBLK goes to 0, DIMBLK1 to 1 and DIMBLK2 to 2. No lookup is tried
            // here, so the names stay pending.
            mPendingArrows[static_cast<std::size_t>(code - kodb::dimvar::kLegacyDimblkName)] =
                item.resval.rstring ? item.resval.rstring : u"";
            continue;
        case kodb::dimvar::kLegacyDimunit: legacyUnit = item.resval.rint; continue;
        case kodb::dimvar::kLegacyDimfit: legacyFit = item.resval.rint; continue;
        default: break;
        }
        // Codes that belong to no dimension variable are skipped without an error.
        const auto key = kodb::dimVarOfCode(code);
        if (!key)
            continue;
        HeaderValue read;
        if (valueFromGroup(*key, item, read))
            storeValue(*key, read);
    }
    // The legacy unit and fit of the older layout stand for their successors, as in the binary reader.
    if (legacyUnit >= 0) {
        // Applied after the loop, so the legacy unit wins over DIMLUNIT or DIMFRAC groups wherever
        // they stood in the object. As an example, a filed 0 or 12 is taken as 2.
        const std::int32_t unit = legacyUnit < 1 || legacyUnit > 8 ? 2 : legacyUnit;
        storeValue(HeaderKey::kDimlunit, HeaderValue::ofInt(KoDmUtil::dimlunit(unit)));
        storeValue(HeaderKey::kDimfrac, HeaderValue::ofInt(KoDmUtil::dimfrac(unit)));
    }
    if (legacyFit >= 0) {
        // Codes above 5 are taken as 3, so a filed 7 gives the DIMATFIT and DIMTMOVE that belong
        // to 3.
        const std::int32_t fit = legacyFit > 5 ? 3 : legacyFit;
        storeValue(HeaderKey::kDimatfit, HeaderValue::ofInt(KoDmUtil::dimatfit(fit)));
        storeValue(HeaderKey::kDimtmove, HeaderValue::ofInt(KoDmUtil::dimtmove(fit)));
    }
    return filer->filerStatus();
}
