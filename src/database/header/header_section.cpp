/*
 * Files the header's variables as one fixed sequence of binary items, with the same code walking
 * the sequence for saving and for loading. zsfOut and zsfIn each build a HeaderSection, which
 * learns the format version and the kind of filer, and its run goes through the parts in order.
 * Version tests decide which items the sequence has, and position alone tells the items apart, so
 * an item added, moved or skipped in one direction shifts what follows. Typed helpers move single
 * items between the filer and the header; dates and colours return their status, while plain items
 * leave failures to the filer.
 */
#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/ids/handle_table.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>

#include "database/core/database_imp.h"
#include "database/header/dimension_filing.h"
#include "database/header/flag_word.h"
#include "database/header/unit_tables.h"

using kodb::HeaderKey;
using kodb::HeaderType;
using kodb::HeaderValue;
using Object = KoDbHeader::FiledObject;

namespace kodb {

namespace {

// The application that saved a file, when the host names none.
constexpr std::uint32_t kOwnApplicationIds[3] = {0x4B6F4462, 0x00010000, 0x00000001};

// Bits of the 32-bit flag word.
constexpr std::uint32_t kLineWeightBits = 0x1F;
// The line weight index takes bits 0 to 4, the end caps bits 5 and 6, the join style bits 7 and 8,
// and single switches follow from bit 9. packedFlagWord and unpackFlagWord share these constants,
// so a change here moves a field in both directions at once.
constexpr int kEndCapsShift = 5;
constexpr int kJoinStyleShift = 7;
// This bit and kXrefEditOff are stored inverted: a set bit means that the variable is 0. A word of
// 0 therefore reads as LWDISPLAY and XEDIT both equal to 1.
constexpr std::uint32_t kLineWeightsHidden = 1u << 9;
constexpr std::uint32_t kXrefEditOff = 1u << 10;
constexpr std::uint32_t kExtendedNames = 1u << 11;
constexpr std::uint32_t kPenTableConversion = 1u << 12;
// The maintenance releases of the pre-release of version 27 that added the drag visual style and the shadow
// settings; the ones before the shadows kept two switches that are dropped.
constexpr std::int32_t kFirstDragStyleBetaMaintenance = 10;
constexpr std::int32_t kFirstShadowsBetaMaintenance = 12;
constexpr std::uint32_t kColorDependentPlotStyles = 1u << 13;
constexpr std::uint32_t kOleStartUp = 1u << 14;

} // namespace

/// Reads or writes the header section's items, in one order for both directions.
class HeaderSection
{
public:
    // The filer must not be null, which zsfOut and zsfIn check before they get here. When it
    // reports no version, the current release and maintenance number stay in force and decide the
    // layout.
    HeaderSection(KoDbHeader& header, KoDbZsfFiler* filer, bool reading)
        : mHeader(header), mFiler(filer), mReading(reading)
    {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
        if (filer->zsfVersion(version, maintenance) == Tarn::eOk) {
            mVersion = version;
            mMaintenance = maintenance;
        }
        mFileFiler = filer->filerType() == KoDb::kFileFiler;
    }

    Tarn::ErrorStatus run();

private:
    // These tests are thresholds, not single releases: a version that passes r26 also passes r24
    // and r22, and so gets the items of those layers too. Items under old() are gone from the
    // later formats. Maintenance numbers matter only within the 2010 pre-release, in
    // variablesOf2010.
    bool old() const { return mVersion <= KoDb::kZsfR14; }
    bool r22() const { return mVersion >= KoDb::kZsf2000; }
    bool r24() const { return mVersion >= KoDb::kZsf2007Beta; }
    bool r26() const { return mVersion >= KoDb::kZsf2010Beta; }

    const HeaderValue& stored(HeaderKey key) const { return mHeader.value(key); }
    void store(HeaderKey key, const HeaderValue& value) { mHeader.storeValue(key, value); }

    void boolean(HeaderKey key);
    void int16(HeaderKey key);
    void uint16(HeaderKey key);
    void uint8(HeaderKey key, std::uint32_t mask = 0xFF);
    void int32(HeaderKey key);
    void real(HeaderKey key);
    void text(HeaderKey key);
    void pointer(HeaderKey key);
    void object(Object which, bool owner);
    void point2d(HeaderKey key);
    void point3d(HeaderKey key);
    void vector3d(HeaderKey key);
    Tarn::ErrorStatus date(KoDbDate& value);
    Tarn::ErrorStatus date(HeaderKey key);
    Tarn::ErrorStatus color(HeaderKey key);
    // Values that only older formats carry: the writer's value, dropped by the reader.
    void droppedBool(bool written);
    void droppedInt16(std::int32_t written);
    void uint32(std::uint32_t& value);

    Tarn::ErrorStatus spaceData(bool paper);
    Tarn::ErrorStatus dimensionVariables();
    void flagWord();
    void applicationIds();
    void handseed();
    Tarn::ErrorStatus creationAndUpdate();
    // The parts of run, in the order of the section.
    Tarn::ErrorStatus modesAndSizes();
    Tarn::ErrorStatus datesAndCurrentProperties();
    void tablesAndDictionaries();
    Tarn::ErrorStatus variablesOf2010();

    KoDbHeader& mHeader;
    KoDbZsfFiler* mFiler;
    bool mReading;
    // Tells a file from the other kinds of filer. From the 2007 pre-release on, two viewport
    // references are left out for files alone, and only a file's handle seed is compared with the
    // handles in use.
    bool mFileFiler = false;
    std::int32_t mVersion = KoDb::kZsfCurrent;
    std::int32_t mMaintenance = KoDb::kMReleaseCurrent;
};

// The pattern of the plain items: the header is changed only after a successful read, so a failed
// one leaves the earlier value. Nothing is returned, and the caller goes on to the next item.
void HeaderSection::boolean(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writeBool(stored(key).integer != 0);
        return;
    }
    bool value = false;
    if (mFiler->readBool(&value) == Tarn::eOk)
        store(key, HeaderValue::ofInt(value ? 1 : 0));
}

void HeaderSection::int16(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writeInt16(static_cast<std::int16_t>(stored(key).integer));
        return;
    }
    std::int16_t value = 0;
    // The same 16 bits widen in two ways. A variable of type kInt is taken as unsigned, so 40000,
    // which the writer files as -25536, comes back as 40000. For the other types the sign is kept,
    // and 0xFFFF comes back as -1.
    if (mFiler->readInt16(&value) == Tarn::eOk)
        store(key, HeaderValue::ofInt(headerVariable(key).type == HeaderType::kInt
                                          ? static_cast<std::int32_t>(static_cast<std::uint16_t>(value))
                                          : value));
}

void HeaderSection::uint16(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writeUInt16(static_cast<std::uint16_t>(stored(key).integer));
        return;
    }
    std::uint16_t value = 0;
    if (mFiler->readUInt16(&value) == Tarn::eOk)
        store(key, HeaderValue::ofInt(value));
}

// The mask limits what a reader accepts to the bits that the variable uses: with a mask of 3, a
// byte of 0x07 is stored as 3. The default of 0xFF keeps the whole byte.
void HeaderSection::uint8(HeaderKey key, std::uint32_t mask)
{
    if (!mReading) {
        (void)mFiler->writeUInt8(static_cast<std::uint8_t>(stored(key).integer));
        return;
    }
    std::uint8_t value = 0;
    if (mFiler->readUInt8(&value) == Tarn::eOk)
        store(key, HeaderValue::ofInt(static_cast<std::int32_t>(value & mask)));
}

void HeaderSection::int32(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writeInt32(stored(key).integer);
        return;
    }
    std::int32_t value = 0;
    if (mFiler->readInt32(&value) == Tarn::eOk)
        store(key, HeaderValue::ofInt(value));
}

void HeaderSection::real(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writeDouble(stored(key).real[0]);
        return;
    }
    double value = 0.0;
    if (mFiler->readDouble(&value) == Tarn::eOk)
        store(key, HeaderValue::ofReal(value));
}

void HeaderSection::text(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writeString(stored(key).text.c_str());
        return;
    }
    KoString value;
    if (mFiler->readString(value) == Tarn::eOk)
        store(key, HeaderValue::ofText(value.kwszPtr()));
}

void HeaderSection::pointer(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writeHardPointerId(KoDbHardPointerId(stored(key).id));
        return;
    }
    KoDbHardPointerId id;
    if (mFiler->readHardPointerId(&id) == Tarn::eOk)
        store(key, HeaderValue::ofId(id));
}

// For objects that the header refers to outside its variable table. The owner flag picks the kind
// of reference, hard ownership or hard pointer, and since one call serves both directions, the
// reader asks for the kind that the writer filed.
void HeaderSection::object(Object which, bool owner)
{
    if (!mReading) {
        const KoDbObjectId id = mHeader.filedObject(which);
        (void)(owner ? mFiler->writeHardOwnershipId(KoDbHardOwnershipId(id))
                     : mFiler->writeHardPointerId(KoDbHardPointerId(id)));
        return;
    }
    if (owner) {
        KoDbHardOwnershipId id;
        if (mFiler->readHardOwnershipId(&id) == Tarn::eOk)
            mHeader.setFiledObject(which, id);
    } else {
        KoDbHardPointerId id;
        if (mFiler->readHardPointerId(&id) == Tarn::eOk)
            mHeader.setFiledObject(which, id);
    }
}

void HeaderSection::point2d(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writePoint2d(stored(key).point2d());
        return;
    }
    KoGePoint2d value;
    if (mFiler->readPoint2d(&value) == Tarn::eOk)
        store(key, HeaderValue::ofPoint(value.x, value.y));
}

void HeaderSection::point3d(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writePoint3d(stored(key).point3d());
        return;
    }
    KoGePoint3d value;
    if (mFiler->readPoint3d(&value) == Tarn::eOk)
        store(key, HeaderValue::ofPoint(value.x, value.y, value.z));
}

void HeaderSection::vector3d(HeaderKey key)
{
    if (!mReading) {
        (void)mFiler->writeVector3d(stored(key).vector3d());
        return;
    }
    KoGeVector3d value;
    if (mFiler->readVector3d(&value) == Tarn::eOk)
        store(key, HeaderValue::ofPoint(value.x, value.y, value.z));
}

// A date takes two 32-bit integers, the Julian day and then the milliseconds past midnight. When
// reading, the value is set after both have arrived, so a failure between them cannot leave a new
// day with an old time.
Tarn::ErrorStatus HeaderSection::date(KoDbDate& value)
{
    if (!mReading) {
        if (const Tarn::ErrorStatus status = mFiler->writeInt32(value.julianDay()); status != Tarn::eOk)
            return status;
        return mFiler->writeInt32(value.msecsPastMidnight());
    }
    std::int32_t day = 0;
    std::int32_t milliseconds = 0;
    if (const Tarn::ErrorStatus status = mFiler->readInt32(&day); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = mFiler->readInt32(&milliseconds); status != Tarn::eOk)
        return status;
    value.setJulianDate(day, milliseconds);
    return Tarn::eOk;
}

// Works on a copy in both directions: the writer files it, and the reader overwrites it and stores
// it back only on success.
Tarn::ErrorStatus HeaderSection::date(HeaderKey key)
{
    KoDbDate value = stored(key).date();
    const Tarn::ErrorStatus status = date(value);
    if (mReading && status == Tarn::eOk)
        store(key, HeaderValue::ofDate(value));
    return status;
}

Tarn::ErrorStatus HeaderSection::color(HeaderKey key)
{
    if (!mReading)
        return stored(key).color.zsfOut(mFiler);
    // Reading starts from a copy of the stored value, so a colour that fails halfway through zsfIn
    // does not reach the header.
    HeaderValue value = stored(key);
    const Tarn::ErrorStatus status = value.color.zsfIn(mFiler);
    if (status == Tarn::eOk)
        store(key, value);
    return status;
}

// Keeps the place of an item that the header does not take from the file. The reader must still
// consume it, or the items behind it would be read from the wrong position; the argument matters
// to the writer alone.
void HeaderSection::droppedBool(bool written)
{
    if (!mReading) {
        (void)mFiler->writeBool(written);
        return;
    }
    bool dropped = false;
    (void)mFiler->readBool(&dropped);
}

void HeaderSection::droppedInt16(std::int32_t written)
{
    if (!mReading) {
        (void)mFiler->writeInt16(static_cast<std::int16_t>(written));
        return;
    }
    std::int16_t dropped = 0;
    (void)mFiler->readInt16(&dropped);
}

void HeaderSection::uint32(std::uint32_t& value)
{
    if (mReading)
        (void)mFiler->readUInt32(&value);
    else
        (void)mFiler->writeUInt32(value);
}

// The per-space block: insertion base, extents, limits, elevation and the space's UCS.
Tarn::ErrorStatus HeaderSection::spaceData(bool paper)
{
    // Both spaces have blocks of the same shape, so one list of items serves them. The model key
    // comes first in each pair and the paper key second; swapped keys would put a value into the
    // other space without any read failing.
    auto pick = [paper](HeaderKey model, HeaderKey paperKey) { return paper ? paperKey : model; };
    point3d(pick(HeaderKey::kInsbase, HeaderKey::kPinsbase));
    point3d(pick(HeaderKey::kExtmin, HeaderKey::kPextmin));
    point3d(pick(HeaderKey::kExtmax, HeaderKey::kPextmax));
    point2d(pick(HeaderKey::kLimmin, HeaderKey::kPlimmin));
    point2d(pick(HeaderKey::kLimmax, HeaderKey::kPlimmax));
    real(pick(HeaderKey::kElevation, HeaderKey::kPelevation));
    point3d(pick(HeaderKey::kUcsorg, HeaderKey::kPucsorg));
    vector3d(pick(HeaderKey::kUcsxdir, HeaderKey::kPucsxdir));
    vector3d(pick(HeaderKey::kUcsydir, HeaderKey::kPucsydir));
    pointer(pick(HeaderKey::kUcsname, HeaderKey::kPucsname));
    // Formats from 2000 on add the orthographic settings of the UCS and six origins, one for each
    // orthographic side. Older blocks end with the name of the UCS.
    if (r22()) {
        pointer(pick(HeaderKey::kUcsorthoref, HeaderKey::kPucsorthoref));
        int16(pick(HeaderKey::kUcsorthoview, HeaderKey::kPucsorthoview));
        pointer(pick(HeaderKey::kUcsbase, HeaderKey::kPucsbase));
        point3d(pick(HeaderKey::kUcsorgtop, HeaderKey::kPucsorgtop));
        point3d(pick(HeaderKey::kUcsorgbottom, HeaderKey::kPucsorgbottom));
        point3d(pick(HeaderKey::kUcsorgleft, HeaderKey::kPucsorgleft));
        point3d(pick(HeaderKey::kUcsorgright, HeaderKey::kPucsorgright));
        point3d(pick(HeaderKey::kUcsorgfront, HeaderKey::kPucsorgfront));
        point3d(pick(HeaderKey::kUcsorgback, HeaderKey::kPucsorgback));
    }
    // The items above return nothing, so the filer's status is asked here. This lets
    // datesAndCurrentProperties stop after a failed block instead of going on to the next one.
    return mFiler->filerStatus();
}

// The dimension-variable set, in the order of the dimension-style data of the format.
Tarn::ErrorStatus HeaderSection::dimensionVariables()
{
    return fileHeaderDimensionVariables(mHeader, mFiler, mReading);
}

// Packs nine settings into one word. With end caps 2, join style 1 and LWDISPLAY 0, the fields
// give 0x40, 0x80 and 0x200, together 0x2C0, to which the line weight index and the other switches
// are added.
std::uint32_t packedFlagWord(const KoDbHeader& header)
{
    auto on = [&header](HeaderKey key) { return header.value(key).integer != 0; };
    // The line weight is filed as its index in a table, not as its value, because the field has
    // five bits. unpackFlagWord turns the index back with lineWeightAt.
    std::uint32_t word = lineWeightIndex(header.value(HeaderKey::kCelweight).integer) & kLineWeightBits;
    word |= static_cast<std::uint32_t>(header.value(HeaderKey::kEndcaps).integer & 3) << kEndCapsShift;
    word |= static_cast<std::uint32_t>(header.value(HeaderKey::kJoinstyle).integer & 3) << kJoinStyleShift;
    word |= on(HeaderKey::kLwdisplay) ? 0 : kLineWeightsHidden;
    word |= on(HeaderKey::kXedit) ? 0 : kXrefEditOff;
    word |= on(HeaderKey::kExtnames) ? kExtendedNames : 0;
    word |= header.requirePenTableConversion() ? kPenTableConversion : 0;
    word |= on(HeaderKey::kPstylemode) ? kColorDependentPlotStyles : 0;
    word |= on(HeaderKey::kOlestartup) ? kOleStartUp : 0;
    return word;
}

// The reverse of packedFlagWord. From 0x2C0 it takes end caps 2 and join style 1, sets LWDISPLAY
// to 0 because bit 9 is set, and XEDIT to 1 because bit 10 is clear. Bits from 15 up are ignored.
void unpackFlagWord(KoDbHeader& header, std::uint32_t word)
{
    auto put = [&header](HeaderKey key, std::int32_t value) { header.storeValue(key, HeaderValue::ofInt(value)); };
    put(HeaderKey::kCelweight, lineWeightAt(word & kLineWeightBits));
    put(HeaderKey::kEndcaps, static_cast<std::int32_t>((word >> kEndCapsShift) & 3));
    put(HeaderKey::kJoinstyle, static_cast<std::int32_t>((word >> kJoinStyleShift) & 3));
    put(HeaderKey::kLwdisplay, (word & kLineWeightsHidden) == 0);
    put(HeaderKey::kXedit, (word & kXrefEditOff) == 0);
    put(HeaderKey::kExtnames, (word & kExtendedNames) != 0);
    header.setRequirePenTableConversion((word & kPenTableConversion) != 0);
    put(HeaderKey::kPstylemode, (word & kColorDependentPlotStyles) != 0);
    put(HeaderKey::kOlestartup, (word & kOleStartUp) != 0);
}

void HeaderSection::flagWord()
{
    std::uint32_t word = 0;
    if (!mReading) {
        (void)mFiler->writeUInt32(packedFlagWord(mHeader));
        return;
    }
    // A word that could not be read must not be unpacked: the initial 0 would switch LWDISPLAY and
    // XEDIT on and reset the other settings.
    if (mFiler->readUInt32(&word) == Tarn::eOk)
        unpackFlagWord(mHeader, word);
}

// The stored identification of the saving application (item 27), filled on the first save.
void HeaderSection::applicationIds()
{
    // This points at the header's own array, so the ids filled in below stay with the header after
    // the save. They are filled only when all three are 0; a header that has even one of them
    // keeps what it has.
    std::uint32_t* ids = mHeader.mApplicationIds;
    if (!mReading && ids[0] == 0 && ids[1] == 0 && ids[2] == 0)
        for (int i = 0; i < 3; ++i)
            ids[i] = kOwnApplicationIds[i];
    for (int i = 0; i < 3; ++i)
        uint32(ids[i]);
}

void HeaderSection::handseed()
{
    KoDbImpDatabase* imp = KoDbImpDatabase::of(mHeader.database());
    // A header without a database still files a handle, since the reader expects one at this
    // place.
    if (!mReading) {
        (void)mFiler->writeKoDbHandle(imp ? imp->handseed() : KoDbHandle());
        return;
    }
    // The seed is read before the database is looked at, so the item is consumed even when there
    // is no database to take it.
    KoDbHandle seed;
    if (mFiler->readKoDbHandle(&seed) != Tarn::eOk || !imp)
        return;
    // A damaged file may name a seed below a handle in use: the next handle must never be one that is taken.
    if (mFileFiler) {
        // With 0x2F as the largest handle in the table, next becomes 0x30: a filed seed of 0x20 is
        // raised to 0x30, and one of 0x50 stays. The comparison covers the handles that the table
        // holds at this moment, so it depends on the table being filled before the header is read.
        KoDbHandle next = imp->handleTable().largestHandle();
        ++next;
        if (next > seed)
            seed = next;
    }
    imp->setHandseed(seed);
}

Tarn::ErrorStatus HeaderSection::creationAndUpdate()
{
    // From 2000 on the two times are filed as the header holds them, in universal time, and need
    // no conversion.
    if (r22()) {
        if (const Tarn::ErrorStatus status = date(HeaderKey::kTducreate); status != Tarn::eOk)
            return status;
        return date(HeaderKey::kTduupdate);
    }
    // Older formats keep local time.
    for (const HeaderKey key : {HeaderKey::kTducreate, HeaderKey::kTduupdate}) {
        // The conversion works on a copy. The writer turns it into local time and then skips the
        // store at the end of the loop, so saving to an older format does not shift the header's
        // own times.
        KoDbDate value = stored(key).date();
        if (!mReading)
            value.universalToLocal();
        if (const Tarn::ErrorStatus status = date(value); status != Tarn::eOk)
            return status;
        if (!mReading)
            continue;
        // A creation year outside 1982 to 9999, such as 1980, is replaced by a fixed date, which
        // is stored without a conversion. The test looks at the local time as filed. The update
        // time has no such test.
        if (key == HeaderKey::kTducreate && (value.year() < 1982 || value.year() > 9999))
            value.setDate(1, 2, 1982);
        else
            value.localToUniversal();
        store(key, HeaderValue::ofDate(value));
    }
    return Tarn::eOk;
}

// The variables in the order of the section: the units, the crash date, the modes and the sizes, up to the menu.
Tarn::ErrorStatus HeaderSection::modesAndSizes()
{
    const KoDbHeader& header = mHeader;
    for (const HeaderKey key : {HeaderKey::kUxzsf, HeaderKey::kUxleni, HeaderKey::kUxleno, HeaderKey::kUxarea})
        real(key);
    for (const HeaderKey key : {HeaderKey::kUnzsf, HeaderKey::kUnleni, HeaderKey::kUnleno, HeaderKey::kUnarea})
        text(key);
    // The crash date is not in the table of variables, so it goes through a local value and its
    // own setter. Its failure ends the section at once, as with the other dates.
    KoDbDate crash = header.ctdCrash();
    if (const Tarn::ErrorStatus status = date(crash); status != Tarn::eOk)
        return status;
    if (mReading)
        mHeader.setCtd_crash(crash);
    // Older formats have a colour at this place that the header does not keep. The writer files a
    // default one and the reader parses it into a value that is thrown away, because a colour must
    // be read whole for the next item to line up.
    if (old()) {
        HeaderValue unused;
        if (mReading) {
            if (const Tarn::ErrorStatus status = unused.color.zsfIn(mFiler); status != Tarn::eOk)
                return status;
        } else if (const Tarn::ErrorStatus status = KoCmColor().zsfOut(mFiler); status != Tarn::eOk) {
            return status;
        }
    }
    // Files from the 2007 pre-release on do not have this reference; other kinds of filer carry it
    // whatever the version. The viewport entity table in tablesAndDictionaries follows the same
    // condition.
    if (!mFileFiler || mVersion < KoDb::kZsf2007Beta)
        object(Object::kTopViewport, false);
    boolean(HeaderKey::kDimaso);
    boolean(HeaderKey::kDimsho);
    if (old())
        droppedBool(false);
    for (const HeaderKey key :
         {HeaderKey::kPlinegen, HeaderKey::kOrthomode, HeaderKey::kRegenmode, HeaderKey::kFillmode,
          HeaderKey::kQtextmode, HeaderKey::kPsltscale, HeaderKey::kLimcheck})
        boolean(key);
    // The older formats carry some settings that later ones leave out. The writer takes them
    // through current() instead of stored(), and a reader drops them, so opening an old file does
    // not change them.
    if (old())
        droppedBool(header.current(HeaderKey::kBlipmode).integer != 0);
    if (r24())
        droppedBool(false); // a flag of the database that nothing here sets
    for (const HeaderKey key : {HeaderKey::kUsrtimer, HeaderKey::kSkpoly, HeaderKey::kAngdir, HeaderKey::kSplframe})
        boolean(key);
    if (old()) {
        droppedBool(header.current(HeaderKey::kAttreq).integer != 0);
        droppedBool(header.current(HeaderKey::kAttdia).integer != 0);
    }
    boolean(HeaderKey::kMirrtext);
    boolean(HeaderKey::kWorldview);
    if (old())
        droppedBool(false);
    boolean(HeaderKey::kTilemode);
    boolean(HeaderKey::kPlimcheck);
    boolean(HeaderKey::kVisretain);
    if (old())
        droppedBool(header.current(HeaderKey::kDelobj).integer != 0);
    boolean(HeaderKey::kDispsilh);
    boolean(HeaderKey::kPellipse);
    int16(HeaderKey::kProxygraphics);
    if (old())
        droppedInt16(header.current(HeaderKey::kDragmode).integer);
    for (const HeaderKey key :
         {HeaderKey::kTreedepth, HeaderKey::kLunits, HeaderKey::kLuprec, HeaderKey::kAunits, HeaderKey::kAuprec})
        int16(key);
    // Twelve bits fit here, so a value of 4133, which is 0x1025, is filed as 37, which is 0x25.
    if (old())
        droppedInt16(header.current(HeaderKey::kOsmode).integer & 0xFFF);
    int16(HeaderKey::kAttmode);
    if (old())
        droppedInt16(header.current(HeaderKey::kCoords).integer);
    int16(HeaderKey::kPdmode);
    if (old())
        droppedInt16(header.current(HeaderKey::kPickstyle).integer);
    if (r24())
        applicationIds();
    for (const HeaderKey key :
         {HeaderKey::kUseri1, HeaderKey::kUseri2, HeaderKey::kUseri3, HeaderKey::kUseri4, HeaderKey::kUseri5,
          HeaderKey::kSplinesegs, HeaderKey::kSurfu, HeaderKey::kSurfv, HeaderKey::kSurftype, HeaderKey::kSurftab1,
          HeaderKey::kSurftab2, HeaderKey::kSplinetype, HeaderKey::kShadedge, HeaderKey::kShadedif,
          HeaderKey::kUnitmode})
        int16(key);
    // Older formats get at most 48 active viewports: 64 is filed as 48, and 32 stays 32. The limit
    // applies to the filed number only; the header keeps its own, and a reader takes the number as
    // it finds it.
    if (old() && !mReading)
        (void)mFiler->writeInt16(static_cast<std::int16_t>(std::min(stored(HeaderKey::kMaxactvp).integer, 48)));
    else
        int16(HeaderKey::kMaxactvp);
    for (const HeaderKey key : {HeaderKey::kIsolines, HeaderKey::kCmljust, HeaderKey::kTextqlty})
        int16(key);
    for (const HeaderKey key :
         {HeaderKey::kLtscale,   HeaderKey::kTextsize,  HeaderKey::kTracewid, HeaderKey::kSketchinc,
          HeaderKey::kFilletrad, HeaderKey::kThickness, HeaderKey::kAngbase,  HeaderKey::kPdsize,
          HeaderKey::kPlinewid,  HeaderKey::kUserr1,    HeaderKey::kUserr2,   HeaderKey::kUserr3,
          HeaderKey::kUserr4,    HeaderKey::kUserr5,    HeaderKey::kChamfera, HeaderKey::kChamferb,
          HeaderKey::kChamferc,  HeaderKey::kChamferd,  HeaderKey::kFacetres, HeaderKey::kCmlscale,
          HeaderKey::kCeltscale})
        real(key);
    text(HeaderKey::kMenu);
    return Tarn::eOk;
}

// The dates, the current colour, layer, styles and linetype, the handle seed, the data of both spaces and the
// dimension variables.
Tarn::ErrorStatus HeaderSection::datesAndCurrentProperties()
{
    if (const Tarn::ErrorStatus status = creationAndUpdate(); status != Tarn::eOk)
        return status;
    if (r24()) {
        // The saving application once more, in reverse order; the reader keeps the first copy.
        std::uint32_t reversed[3] = {mHeader.mApplicationIds[2], mHeader.mApplicationIds[1],
                                     mHeader.mApplicationIds[0]};
        for (std::uint32_t& value : reversed)
            uint32(value);
    }
    if (const Tarn::ErrorStatus status = date(HeaderKey::kTdinzsf); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = date(HeaderKey::kTdusrtimer); status != Tarn::eOk)
        return status;
    // This time is not an item of the section. Reading sets it here, and writing leaves it alone.
    if (mReading)
        mHeader.mLastUpdate.getUniversalTime();
    if (const Tarn::ErrorStatus status = color(HeaderKey::kCecolor); status != Tarn::eOk)
        return status;
    handseed();
    for (const HeaderKey key : {HeaderKey::kClayer, HeaderKey::kTextstyle, HeaderKey::kCeltype})
        pointer(key);
    if (r26())
        pointer(HeaderKey::kCmaterial);
    pointer(HeaderKey::kDimstyle);
    pointer(HeaderKey::kCmlstyle);
    if (r22())
        real(HeaderKey::kPsvpscale);
    // Paper space comes before model space. The two blocks have the same item types, so a changed
    // order would still read without an error and exchange the settings of the spaces.
    if (const Tarn::ErrorStatus status = spaceData(true); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = spaceData(false); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = dimensionVariables(); status != Tarn::eOk)
        return status;
    return Tarn::eOk;
}

// The references to the tables and dictionaries, with what 2000 and the 2007 pre-release added among them, and the
// spaces and standard linetypes.
void HeaderSection::tablesAndDictionaries()
{
    // The symbol tables are filed as hard ownership references. Most dictionaries below are hard
    // pointers instead; the named objects dictionary is the one that is owned.
    for (const Object table :
         {Object::kBlockTable, Object::kLayerTable, Object::kTextStyleTable, Object::kLinetypeTable, Object::kViewTable,
          Object::kUcsTable, Object::kViewportTable, Object::kRegAppTable, Object::kDimStyleTable})
        object(table, true);
    if (!mFileFiler || mVersion < KoDb::kZsf2007Beta)
        object(Object::kViewportEntityTable, true);
    object(Object::kGroupDictionary, false);
    object(Object::kMlineStyleDictionary, false);
    object(Object::kNamedObjectsDictionary, true);
    // The version layers alternate here: 2000, then the 2007 and 2010 pre-releases, then 2000
    // again. Joining the two r22 blocks would move the flag word ahead of dictionaries that newer
    // formats file before it.
    if (r22()) {
        int32(HeaderKey::kTstackalign);
        int32(HeaderKey::kTstacksize);
        text(HeaderKey::kHyperlinkbase);
        text(HeaderKey::kStylesheet);
        object(Object::kLayoutDictionary, false);
        object(Object::kPlotSettingsDictionary, false);
        object(Object::kPlotStyleNameDictionary, false);
    }
    if (r24()) {
        object(Object::kMaterialDictionary, false);
        object(Object::kColorDictionary, false);
    }
    if (r26())
        object(Object::kVisualStyleDictionary, false);
    if (r22()) {
        flagWord();
        int16(HeaderKey::kInsunits);
        int16(HeaderKey::kCepsntype);
        // The id follows only when the type is 3. When reading, int16 has just stored the type
        // from the file, so this test sees the filed value; the type must therefore stay ahead of
        // the id.
        if (stored(HeaderKey::kCepsntype).integer == 3)
            pointer(HeaderKey::kCepsnid);
        // The output of a wblock got a fingerprint of its own when the wblock made it.
        text(HeaderKey::kFingerprintguid);
        text(HeaderKey::kVersionguid);
    }
    if (r24()) {
        uint8(HeaderKey::kSortents);
        // The masks follow the ranges of the variables: 3 keeps values 0 to 3, and 1 keeps a plain
        // switch.
        uint8(HeaderKey::kIndexctl, 3);
        uint8(HeaderKey::kHidetext, 1);
        uint8(HeaderKey::kXclipframe, 1);
        uint8(HeaderKey::kDimassoc, 3);
        uint8(HeaderKey::kHalogap);
        uint16(HeaderKey::kObscolor);
        uint16(HeaderKey::kIntersectioncolor);
        uint8(HeaderKey::kObsltype);
        uint8(HeaderKey::kIntersectiondisplay);
        text(HeaderKey::kProjectname);
    }
    // These five references close the part in all versions, outside the tests above.
    for (const Object record : {Object::kPaperSpace, Object::kModelSpace, Object::kByLayerLinetype,
                                Object::kByBlockLinetype, Object::kContinuousLinetype})
        object(record, false);
}

// What the 2010 pre-release added: camera, solid history, lofting, geographic, lighting and interference variables.
Tarn::ErrorStatus HeaderSection::variablesOf2010()
{
    boolean(HeaderKey::kCameradisplay);
    // The header keeps one byte of an item that is 32 bits wide in the section. The local variable
    // carries the full width, and a filed 0x0102 is kept as 0x02.
    std::uint32_t byte = mHeader.mFormatByte;
    uint32(byte);
    mHeader.mFormatByte = static_cast<std::uint8_t>(byte);
    uint32(mHeader.mFormatWord);
    if (mReading)
        (void)mFiler->readDouble(&mHeader.mFormatReal);
    else
        (void)mFiler->writeDouble(mHeader.mFormatReal);
    for (const HeaderKey key : {HeaderKey::kStepspersec, HeaderKey::kStepsize, HeaderKey::k3dzpfprec,
                                HeaderKey::kLenslength, HeaderKey::kCameraheight})
        real(key);
    uint8(HeaderKey::kSolidhist);
    uint8(HeaderKey::kShowhist);
    for (const HeaderKey key : {HeaderKey::kPsolwidth, HeaderKey::kPsolheight, HeaderKey::kLoftang1,
                                HeaderKey::kLoftang2, HeaderKey::kLoftmag1, HeaderKey::kLoftmag2})
        real(key);
    uint16(HeaderKey::kLoftparam);
    uint8(HeaderKey::kLoftnormals);
    for (const HeaderKey key : {HeaderKey::kLatitude, HeaderKey::kLongitude, HeaderKey::kNorthdirection})
        real(key);
    int32(HeaderKey::kTimezone);
    for (const HeaderKey key :
         {HeaderKey::kLightglyphdisplay, HeaderKey::kTilemodelightsynch, HeaderKey::kZpfframe, HeaderKey::kDgnframe})
        uint8(key);
    // Only a reader can meet the two switches, because the writer does not file them for any
    // version. Skipping them here keeps the items from REALWORLDSCALE on in place.
    if (mReading && mVersion == KoDb::kZsf2010Beta && mMaintenance < kFirstShadowsBetaMaintenance) {
        droppedBool(false);
        droppedBool(false);
    }
    boolean(HeaderKey::kRealworldscale);
    if (const Tarn::ErrorStatus status = color(HeaderKey::kInterferecolor); status != Tarn::eOk)
        return mReading ? mFiler->filerStatus() : status;
    pointer(HeaderKey::kInterfereobjvs);
    pointer(HeaderKey::kInterferevpvs);
    // The writer files both additions whenever this part is written, and only a reader looks at
    // the maintenance number. In the pre-release, number 9 has neither addition, 11 has the drag
    // style but still the two dropped switches, and 12 has both additions and no switches.
    const bool dragVisualStyle = !mReading ||
                                 (mVersion == KoDb::kZsf2010Beta && mMaintenance >= kFirstDragStyleBetaMaintenance) ||
                                 mVersion >= KoDb::kZsf2010;
    const bool shadows = !mReading ||
                         (mVersion == KoDb::kZsf2010Beta && mMaintenance >= kFirstShadowsBetaMaintenance) ||
                         mVersion >= KoDb::kZsf2010;
    if (dragVisualStyle)
        pointer(HeaderKey::kDragvs);
    if (shadows) {
        uint8(HeaderKey::kCshadow);
        real(HeaderKey::kShadowplanelocation);
    }
    return Tarn::eOk;
}

// Runs the parts in the order of the format. A date or colour that fails, or a failed block of a
// space, stops the run early; other failures are found when the filer is asked at the end.
Tarn::ErrorStatus HeaderSection::run()
{
    if (const Tarn::ErrorStatus status = modesAndSizes(); status != Tarn::eOk)
        return status;
    if (const Tarn::ErrorStatus status = datesAndCurrentProperties(); status != Tarn::eOk)
        return status;
    tablesAndDictionaries();
    if (r26())
        if (const Tarn::ErrorStatus status = variablesOf2010(); status != Tarn::eOk)
            return status;
    // The section's writer files the save stamp behind the variables, and the header's extension data behind it.
    // Every plain item reports through the filer's first failure, which stands here after the last item.
    const Tarn::ErrorStatus status = mFiler->filerStatus();
    // Older formats have no flag word, so the two settings that would come from it are given here:
    // pen table conversion is required and PSTYLEMODE is 1. This waits for a successful read, so a
    // failed one does not force them.
    if (mReading && status == Tarn::eOk && old()) {
        mHeader.setRequirePenTableConversion(true);
        store(HeaderKey::kPstylemode, HeaderValue::ofInt(1));
    }
    return status;
}

} // namespace kodb

Tarn::ErrorStatus KoDbHeader::zsfOut(KoDbZsfFiler* filer) const
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    // One class serves both directions and needs a header that it can change, hence the cast. A
    // save can in fact change the header: applicationIds fills in the ids of the saving
    // application when there are none.
    return kodb::HeaderSection(const_cast<KoDbHeader&>(*this), filer, false).run();
}

Tarn::ErrorStatus KoDbHeader::zsfIn(KoDbZsfFiler* filer)
{
    if (!filer)
        return Tarn::eNullObjectPointer;
    // Values are stored as they are read, so after a failure the header holds a mix of new values
    // and earlier ones. The caller must look at the status before using it.
    return kodb::HeaderSection(*this, filer, true).run();
}
