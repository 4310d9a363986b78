// The header block at the start of a release 12 drawing: a prologue, one run of fixed-width fields that the file
// says how many of it holds, its check value and its sentinel. The run holds the header variables, the section
// locators, the table descriptors, the values of the active viewport and the table indexes of current records.

#include "formats/release12/messages.h"
#include "formats/release12/read_context.h"
#include "formats/release12/release12_file.h"
#include "formats/release12/sentinels.h"

#include "foundation/basics/little_endian.h"
#include "runtime/host/fatal.h"

#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/header/header.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/handle.h>
#include <kodb/foundation/basics/date.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>
#include <kodb/symbols/views/viewport_table.h>

#include <cmath>
#include <cstring>

namespace kodb::release12 {

namespace {

using kodb::HeaderKey;
using kodb::HeaderValue;

// Three 16-bit lengths follow these 13 bytes at offsets 13, 15 and 17. That makes 19 bytes; one
// more is read with them, so the field run starts at byte 20.
constexpr std::uint32_t kPrologueBytes = 13;
constexpr std::uint32_t kFieldsStart = 20;
// By the field widths in kRun, this offset falls on the skipped 16-bit field just after the
// kUcsSlot table descriptor. A change to any width before that entry would part the run from this
// constant. drawingCodePage fetches the value early because the text fields ahead of it already
// need the page.
constexpr std::uint32_t kCodePageOffset = 1017;
// The word at kCodePageOffset has field number 142 in the run. A count of 142 or less therefore
// leaves the choice to the host, and 143 is the first count at which the file's own word is
// consulted.
constexpr std::int32_t kLengthsForCodePage = 143;
constexpr std::int32_t kNewestOldVersion = 16;
// Files from this version on end the block with a 16-bit check value and a 16-byte sentinel. Older
// ones go from the last field straight to the entities.
constexpr std::int32_t kFirstVersionWithCheck = 14;
// The run stops here when the file holds fewer fields than the newest format.
constexpr int kRunEnded = 777;

// How a field is stored in the file.
enum class Form : std::uint8_t {
    int16,
    int32,
    // One byte taken as signed, so 0xFF becomes -1; a switch still reads that as on.
    byte,
    real,
    point2d,
    point3d,
    vector3d, // three doubles counted as one field
    ucs,      // nine doubles counted as one field
    text,
    // Takes as many bytes as the entry's arg says. The other forms have a width of their own or,
    // for text, use arg as the text length.
    skip,
    // Ten bytes under one field number: record size, record count and a dropped value of 16 bits
    // each, then a 32-bit address.
    table,
    // Two 32-bit integers under one field number, the Julian day and the milliseconds past
    // midnight.
    date,
    // Seven 16-bit integers under one field number: three for the date, then hours, minutes,
    // seconds and milliseconds.
    calendarTime,
    // Eight bytes with the highest first, unlike the little-endian numbers in the rest of the run.
    handle,
};

// What a field fills.
enum class Goal : std::uint8_t {
    none,
    boolVariable,  // a header switch: nonzero is on
    intVariable,   // a header integer, taken as signed
    unsignedShort, // a header integer, taken as unsigned 16 bits
    realVariable,
    pointVariable,
    colorVariable,
    textVariable,
    section,         // arg: the place among the six section values in file order
    tableDescriptor, // arg: the table slot
    viewportReal,    // arg: ViewportField
    viewportShort,   // arg: ViewportField
    viewportVector,  // arg: ViewportField
    tableIndex,      // arg: IndexField
    // The menu name is split over two fields, 15 and 45 bytes wide. The pieces wait in the read
    // state until applyOldFormatFixups joins them.
    menuFirst,
    menuSecond,
    arrowBlock,
    arrowBlock1,
    arrowBlock2,
    createDate,
    updateDate,
    dateVariable,
    crashTime,
    hasHandles,
    handseed,
    modelUcs,
    paperUcs,
    // Kept apart from pointVariable because the upper paper limit is compared with the lower one
    // before it is stored.
    paperLimitsMax,
    legacyUnit,
    legacyFit,
    masterFlag,
};

// The values double as positions in the pointer array of readField's viewportReal case. Adding,
// removing or moving an enumerator means changing that array in the same way, or reals land in the
// wrong viewport value.
enum ViewportField : std::uint8_t {
    kCenterX,
    kCenterY,
    kHeight,
    kSnapOn,
    kSnapIncrementX,
    kSnapIncrementY,
    kSnapBaseX,
    kSnapBaseY,
    kSnapAngle,
    kIsometricSnap,
    kSnapPair,
    kGridOn,
    kGridIncrementX,
    kGridIncrementY,
    kDirection,
    kCircleSides,
    kTarget,
    kTwist,
    kLensLength,
    kFrontClip,
    kBackClip,
    kViewMode,
    kUcsIcon,
};

// The order must match the array of record indexes in readField's tableIndex case, which is
// indexed by these values without a range test.
enum IndexField : std::uint8_t {
    kLayerIndex,
    kTextStyleIndex,
    kDimTextStyleIndex,
    kLinetypeIndex,
    kDimStyleIndex,
    kTopViewportIndex,
    kUcsIndex,
    kPaperUcsIndex,
};

// One entry of kRun. The form settles how many bytes are taken and how they are counted, the goal
// settles where the value goes. A field nobody wants still needs its true form, since everything
// after it depends on the stream position and the field number.
struct Field
{
    Form form;
    Goal goal;
    HeaderKey key;
    std::uint16_t arg; // the bytes of a text or a skip, or the goal's argument
};

// Fills the key of entries whose goal does not look at it. A goal that stores by key must be given
// a real one, or it would overwrite the insertion base.
constexpr HeaderKey kNoKey = HeaderKey::kInsbase;

// For variables whose goal needs naming, such as points, dates, colors and unsigned shorts.
constexpr Field var(Form form, Goal goal, HeaderKey key)
{
    return {form, goal, key, 0};
}
// The stored value is 1 for any nonzero input, negative ones included, and 0 otherwise.
constexpr Field sw(Form form, HeaderKey key)
{
    return {form, Goal::boolVariable, key, 0};
}
constexpr Field num(Form form, HeaderKey key)
{
    return {form, Goal::intVariable, key, 0};
}
constexpr Field real(HeaderKey key)
{
    return {Form::real, Goal::realVariable, key, 0};
}
// The byte count goes into arg, where readField finds it for the text form.
constexpr Field text(std::uint16_t bytes, HeaderKey key)
{
    return {Form::text, Goal::textVariable, key, bytes};
}
// The byte count matters to Form::skip alone. With another form the entry takes that form's width
// and counting, so skip(F::point2d) uses two field numbers and sixteen bytes.
constexpr Field skip(Form form, std::uint16_t bytes = 0)
{
    return {form, Goal::none, kNoKey, bytes};
}
// For a text form arg is the number of bytes, as in the menu and arrow block entries. For the
// other goals it is the slot or enumerator named beside the goal.
constexpr Field goal(Form form, Goal goal, std::uint16_t arg = 0)
{
    return {form, goal, kNoKey, arg};
}

using K = HeaderKey;
using F = Form;
using G = Goal;

// The run, field by field, in file order; a point takes one field number per coordinate.
constexpr Field kRun[] = {goal(F::int32, G::section, 0),
                          goal(F::int32, G::section, 1),
                          goal(F::int32, G::section, 2),
                          goal(F::int32, G::section, 3),
                          goal(F::int32, G::section, 4),
                          goal(F::int32, G::section, 5),
                          goal(F::table, G::tableDescriptor, kBlockSlot),
                          goal(F::table, G::tableDescriptor, kLayerSlot),
                          goal(F::table, G::tableDescriptor, kTextStyleSlot),
                          goal(F::table, G::tableDescriptor, kLinetypeSlot),
                          goal(F::table, G::tableDescriptor, kViewSlot),
                          var(F::point3d, G::pointVariable, K::kInsbase),
                          sw(F::int16, K::kPlinegen),
                          var(F::point3d, G::pointVariable, K::kExtmin),
                          var(F::point3d, G::pointVariable, K::kExtmax),
                          var(F::point2d, G::pointVariable, K::kLimmin),
                          var(F::point2d, G::pointVariable, K::kLimmax),
                          goal(F::real, G::viewportReal, kCenterX),
                          goal(F::real, G::viewportReal, kCenterY),
                          skip(F::real),
                          goal(F::real, G::viewportReal, kHeight),
                          goal(F::int16, G::viewportShort, kSnapOn),
                          goal(F::real, G::viewportReal, kSnapIncrementX),
                          goal(F::real, G::viewportReal, kSnapIncrementY),
                          goal(F::real, G::viewportReal, kSnapBaseX),
                          goal(F::real, G::viewportReal, kSnapBaseY),
                          goal(F::real, G::viewportReal, kSnapAngle),
                          goal(F::int16, G::viewportShort, kIsometricSnap),
                          goal(F::int16, G::viewportShort, kSnapPair),
                          goal(F::int16, G::viewportShort, kGridOn),
                          goal(F::real, G::viewportReal, kGridIncrementX),
                          goal(F::real, G::viewportReal, kGridIncrementY),
                          sw(F::int16, K::kOrthomode),
                          sw(F::int16, K::kRegenmode),
                          sw(F::int16, K::kFillmode),
                          sw(F::int16, K::kQtextmode),
                          skip(F::int16),
                          real(K::kLtscale),
                          real(K::kTextsize),
                          real(K::kTracewid),
                          goal(F::int16, G::tableIndex, kLayerIndex),
                          skip(F::int16),
                          skip(F::real),
                          sw(F::int16, K::kPsltscale),
                          num(F::int16, K::kTreedepth),
                          skip(F::int16),
                          skip(F::real),
                          num(F::int16, K::kLunits),
                          num(F::int16, K::kLuprec),
                          skip(F::int16),
                          skip(F::point2d),
                          real(K::kSketchinc),
                          real(K::kFilletrad),
                          num(F::int16, K::kAunits),
                          num(F::int16, K::kAuprec),
                          goal(F::int16, G::tableIndex, kTextStyleIndex),
                          skip(F::int16),
                          num(F::int16, K::kAttmode),
                          goal(F::text, G::menuFirst, 15),
                          real(K::kDimscale),
                          real(K::kDimasz),
                          real(K::kDimexo),
                          real(K::kDimdli),
                          real(K::kDimexe),
                          real(K::kDimtp),
                          real(K::kDimtm),
                          real(K::kDimtxt),
                          real(K::kDimcen),
                          real(K::kDimtsz),
                          sw(F::byte, K::kDimtol),
                          sw(F::byte, K::kDimlim),
                          sw(F::byte, K::kDimtih),
                          sw(F::byte, K::kDimtoh),
                          sw(F::byte, K::kDimse1),
                          sw(F::byte, K::kDimse2),
                          num(F::byte, K::kDimtad),
                          sw(F::int16, K::kLimcheck),
                          goal(F::text, G::menuSecond, 45),
                          real(K::kElevation),
                          real(K::kThickness),
                          goal(F::vector3d, G::viewportVector, kDirection),
                          text(60, K::kMenu),
                          skip(F::skip, 84),
                          skip(F::int16),
                          skip(F::int16),
                          num(F::byte, K::kDimzin),
                          real(K::kDimrnd),
                          real(K::kDimdle),
                          goal(F::text, G::arrowBlock, 33),
                          goal(F::int16, G::viewportShort, kCircleSides),
                          skip(F::int16),
                          var(F::int16, G::colorVariable, K::kCecolor),
                          goal(F::int16, G::tableIndex, kLinetypeIndex),
                          goal(F::date, G::createDate),
                          goal(F::date, G::updateDate),
                          var(F::date, G::dateVariable, K::kTdinzsf),
                          var(F::date, G::dateVariable, K::kTdusrtimer),
                          sw(F::int16, K::kUsrtimer),
                          skip(F::int16),
                          sw(F::int16, K::kSkpoly),
                          goal(F::calendarTime, G::crashTime),
                          real(K::kAngbase),
                          sw(F::int16, K::kAngdir),
                          num(F::int16, K::kPdmode),
                          real(K::kPdsize),
                          real(K::kPlinewid),
                          num(F::int16, K::kUseri1),
                          num(F::int16, K::kUseri2),
                          num(F::int16, K::kUseri3),
                          num(F::int16, K::kUseri4),
                          num(F::int16, K::kUseri5),
                          real(K::kUserr1),
                          real(K::kUserr2),
                          real(K::kUserr3),
                          real(K::kUserr4),
                          real(K::kUserr5),
                          sw(F::byte, K::kDimalt),
                          num(F::byte, K::kDimaltd),
                          sw(F::byte, K::kDimaso),
                          sw(F::byte, K::kDimsho),
                          text(16, K::kDimpost),
                          text(16, K::kDimapost),
                          real(K::kDimaltf),
                          real(K::kDimlfac),
                          num(F::int16, K::kSplinesegs),
                          sw(F::int16, K::kSplframe),
                          skip(F::int16),
                          skip(F::int16),
                          real(K::kChamfera),
                          real(K::kChamferb),
                          sw(F::int16, K::kMirrtext),
                          goal(F::table, G::tableDescriptor, kUcsSlot),
                          skip(F::int16),
                          goal(F::ucs, G::modelUcs),
                          goal(F::vector3d, G::viewportVector, kTarget),
                          goal(F::real, G::viewportReal, kTwist),
                          goal(F::real, G::viewportReal, kLensLength),
                          goal(F::real, G::viewportReal, kFrontClip),
                          goal(F::real, G::viewportReal, kBackClip),
                          goal(F::int16, G::viewportShort, kViewMode),
                          sw(F::byte, K::kDimtofl),
                          goal(F::text, G::arrowBlock1, 33),
                          goal(F::text, G::arrowBlock2, 33),
                          sw(F::byte, K::kDimsah),
                          sw(F::byte, K::kDimtix),
                          sw(F::byte, K::kDimsoxd),
                          real(K::kDimtvp),
                          skip(F::skip, 33),
                          goal(F::int16, G::hasHandles),
                          goal(F::handle, G::handseed),
                          num(F::int16, K::kSurfu),
                          num(F::int16, K::kSurfv),
                          num(F::int16, K::kSurftype),
                          num(F::int16, K::kSurftab1),
                          num(F::int16, K::kSurftab2),
                          goal(F::table, G::tableDescriptor, kViewportSlot),
                          skip(F::int16),
                          num(F::int16, K::kSplinetype),
                          goal(F::int16, G::viewportShort, kUcsIcon),
                          goal(F::int16, G::tableIndex, kUcsIndex),
                          goal(F::table, G::tableDescriptor, kRegAppSlot),
                          sw(F::int16, K::kWorldview),
                          var(F::int16, G::unsignedShort, K::kCyclekeep),
                          var(F::int16, G::unsignedShort, K::kCyclecurr),
                          goal(F::table, G::tableDescriptor, kDimStyleSlot),
                          goal(F::int16, G::tableIndex, kDimStyleIndex),
                          skip(F::byte),
                          skip(F::int16),
                          var(F::int16, G::colorVariable, K::kDimclrd),
                          var(F::int16, G::colorVariable, K::kDimclre),
                          var(F::int16, G::colorVariable, K::kDimclrt),
                          num(F::int16, K::kShadedge),
                          num(F::int16, K::kShadedif),
                          goal(F::int16, G::masterFlag),
                          num(F::int16, K::kUnitmode),
                          real(K::kUxzsf),
                          real(K::kUxleni),
                          real(K::kUxleno),
                          real(K::kUxarea),
                          text(32, K::kUnzsf),
                          text(32, K::kUnleni),
                          text(32, K::kUnleno),
                          text(32, K::kUnarea),
                          real(K::kDimtfac),
                          goal(F::ucs, G::paperUcs),
                          goal(F::int16, G::tableIndex, kPaperUcsIndex),
                          sw(F::int16, K::kTilemode),
                          sw(F::int16, K::kPlimcheck),
                          goal(F::int16, G::tableIndex, kTopViewportIndex),
                          var(F::point3d, G::pointVariable, K::kPextmin),
                          var(F::point3d, G::pointVariable, K::kPextmax),
                          var(F::point2d, G::pointVariable, K::kPlimmin),
                          goal(F::point2d, G::paperLimitsMax),
                          var(F::point3d, G::pointVariable, K::kPinsbase),
                          goal(F::table, G::tableDescriptor, kVxSlot),
                          num(F::int16, K::kMaxactvp),
                          real(K::kDimgap),
                          real(K::kPelevation),
                          sw(F::int16, K::kVisretain),
                          real(K::kCeltscale),
                          skip(F::int16),
                          num(F::byte, K::kDimjust),
                          sw(F::byte, K::kDimsd1),
                          sw(F::byte, K::kDimsd2),
                          num(F::byte, K::kDimtolj),
                          num(F::byte, K::kDimtzin),
                          num(F::byte, K::kDimaltz),
                          num(F::byte, K::kDimalttz),
                          goal(F::int16, G::legacyUnit),
                          num(F::int16, K::kDimdec),
                          num(F::int16, K::kDimtdec),
                          num(F::int16, K::kDimaltu),
                          num(F::int16, K::kDimalttd),
                          goal(F::int16, G::tableIndex, kDimTextStyleIndex),
                          num(F::int16, K::kDimaunit),
                          goal(F::byte, G::legacyFit),
                          sw(F::byte, K::kDimupt),
                          real(K::kCmlscale),
                          num(F::int16, K::kCmljust),
                          skip(F::int32),
                          real(K::kChamferc),
                          real(K::kChamferd)};

// Reads the run, counting its fields against what the file holds.
class FieldRun
{
public:
    // The stream pointer is copied here, so the context must keep the same stream while the run is
    // read. The context, state and header are held by reference and must outlive this object.
    FieldRun(R12ReadContext& context, R12HeaderReadState& state, KoDbHeader& header)
        : mContext(context), mState(state), mHeader(header), mStream(context.stream)
    {}

    // Can also be asked after run() has thrown, since the flag belongs to the object and is not
    // cleared once set.
    bool shortRead() const { return mShort; }
    // Leaves by the int exception when the file's count ends inside kRun. If the file counts more
    // fields than kRun covers, the loop ends normally and the stream stays just behind the last
    // entry.
    void run()
    {
        for (const Field& field : kRun)
            readField(field);
    }

private:
    // Counts one field number; the run ends when the file holds no more.
    void count()
    {
        // The number is that of the field about to be read, starting at 1. With a count of 3,
        // fields 1, 2 and 3 pass and the next call throws with the number at 4; a count of zero or
        // below throws at the first field. The throw comes before any byte of the field is taken.
        if (mState.fieldNumber > mState.fieldCount)
            throw kRunEnded;
        ++mState.fieldNumber;
    }
    // Every read of the run except text goes through here, by way of crcreadBytes, so dropped
    // fields pass through the checked read like kept ones.
    void bytes(void* out, std::size_t n)
    {
        // Clearing first gives a read cut by the end of the file defined contents: the bytes that
        // did not arrive are zero. The run then goes on with such values, and the caller refuses
        // the block later through the short-read flag.
        std::memset(out, 0, n);
        if (crcreadBytes(mStream, out, n) != n)
            mShort = true;
    }
    std::int16_t int16()
    {
        std::uint8_t b[2];
        bytes(b, 2);
        return static_cast<std::int16_t>(kodb::loadLe16(b));
    }
    std::int32_t int32()
    {
        std::uint8_t b[4];
        bytes(b, 4);
        return static_cast<std::int32_t>(kodb::loadLe32(b));
    }
    double real()
    {
        std::uint8_t b[8];
        bytes(b, 8);
        const std::uint64_t bits = kodb::loadLe64(b);
        double value = 0.0;
        // Copying the bits gives the double without reading an integer through a pointer of
        // another type. NaN and infinity come through unchanged, which is why later steps test for
        // them.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Decoding uses the context's code page, so drawingCodePage must have run before the first
    // text field.
    std::u16string text(std::uint16_t n)
    {
        std::u16string out(n, u'\0');
        if (b_rcostring(mStream, out.data(), n, static_cast<std::int32_t>(winCodePageFromId(mContext.codePage)), n) !=
            n)
            mShort = true;
        // Cuts the text at its first NUL, dropping padding behind it. A field filled to its last
        // character keeps all n, because the string's own terminator ends the search.
        out.resize(std::char_traits<char16_t>::length(out.c_str()));
        return out;
    }
    // Reads up to `coordinates` doubles, counting each; a count reached inside keeps the leading ones.
    void coordinates(double* out, int n)
    {
        for (int i = 0; i < n; ++i) {
            count();
            out[i] = real();
        }
    }
    void store(HeaderKey key, const HeaderValue& value) { mHeader.storeValue(key, value); }

    KoDbDate readDate()
    {
        // The two reads are separate statements because their order matters: as arguments of one
        // call they could be evaluated in either order and swap day and time.
        const std::int32_t day = int32();
        const std::int32_t msecs = int32();
        KoDbDate date;
        date.setJulianDate(day, msecs);
        return date;
    }

    void readField(const Field& field);
    void readCoordinates(const Field& field);
    void readUcs(bool paper);

    R12ReadContext& mContext;
    R12HeaderReadState& mState;
    KoDbHeader& mHeader;
    AFILE* mStream;
    bool mShort = false;
};

// Handles the two point forms. A point that is skipped is read and counted here too, and its
// values are then dropped.
void FieldRun::readCoordinates(const Field& field)
{
    const int n = field.form == Form::point2d ? 2 : 3;
    // Starting from the header's present value lets a cut point keep its old trailing coordinates.
    // It also carries the third value through a two-coordinate point, which reads just the first
    // two.
    HeaderValue value = field.goal == Goal::pointVariable ? mHeader.value(field.key) : HeaderValue{};
    double read[3] = {value.real[0], value.real[1], value.real[2]};
    try {
        coordinates(read, n);
    } catch (int) {
        // The leading coordinates of a point that the count cuts are kept.
        if (field.goal == Goal::pointVariable) {
            // If the count allows X alone, the new X is stored with the old Y and Z. If it allows
            // none, the present value is written back unchanged.
            value.real[0] = read[0];
            value.real[1] = read[1];
            value.real[2] = read[2];
            store(field.key, value);
        }
        // Passed on so that the fields after this one are not attempted.
        throw;
    }
    if (field.goal == Goal::pointVariable) {
        store(field.key, HeaderValue::ofPoint(read[0], read[1], read[2]));
    } else if (field.goal == Goal::paperLimitsMax) {
        // The lower limit was stored by the entry just before this one in kRun, so these two
        // entries must keep their order. An upper limit cut by the count never reaches this point
        // and leaves kPlimmax as it was.
        const KoGePoint2d lower = mHeader.value(HeaderKey::kPlimmin).point2d();
        // Written as a negation so that NaN fails it as well as an equal or smaller value. With a
        // lower limit of (0, 0) and an upper of (0, 0), the stored limit becomes (12, 9); each
        // axis is judged by itself.
        if (!(lower.x < read[0]))
            read[0] = lower.x + 12.0;
        if (!(lower.y < read[1]))
            read[1] = lower.y + 9.0;
        store(HeaderKey::kPlimmax, HeaderValue::ofPoint(read[0], read[1]));
    }
}

void FieldRun::readUcs(bool paper)
{
    // The nine doubles count as one field: a count that ends before it reads none of them; otherwise the number
    // goes back by eight before they are read one by one, each counted.
    if (mState.fieldNumber > mState.fieldCount)
        throw kRunEnded;
    // At number 143 this gives 135, and nine counted doubles bring it to 144, one field further.
    // The last double is counted at 143, which has already passed the test above, so the count
    // cannot end in the middle and no partial system is stored.
    mState.fieldNumber -= 8;
    double v[9] = {};
    coordinates(v, 9);
    store(paper ? HeaderKey::kPucsorg : HeaderKey::kUcsorg, HeaderValue::ofPoint(v[0], v[1], v[2]));
    store(paper ? HeaderKey::kPucsxdir : HeaderKey::kUcsxdir, HeaderValue::ofPoint(v[3], v[4], v[5]));
    store(paper ? HeaderKey::kPucsydir : HeaderKey::kUcsydir, HeaderValue::ofPoint(v[6], v[7], v[8]));
}

// Works in three stages: forms that do their own counting, then forms of one field number with a
// special layout, then plain numbers that are read first and handed out by goal.
void FieldRun::readField(const Field& field)
{
    ActiveViewportValues& vp = mState.viewport;
    R12HeaderRecord& record = mState.record;
    switch (field.form) {
    case Form::point2d:
    case Form::point3d: readCoordinates(field); return;
    case Form::vector3d: {
        double v[3] = {};
        // Loaded with the present vector so that a cut read replaces the leading components and
        // leaves the rest.
        double* target = field.arg == kDirection ? vp.direction : vp.target;
        v[0] = target[0];
        v[1] = target[1];
        v[2] = target[2];
        // The three doubles are counted separately while they are read, and the number is set back
        // afterwards. At field 90 the read needs a count of at least 92 to finish, after which the
        // number is 91. A count of 90 ends it after the first component.
        const std::int32_t before = mState.fieldNumber;
        try {
            coordinates(v, 3);
        } catch (int) {
            // The components read so far are kept before the end of the run is passed on.
            std::memcpy(target, v, sizeof v);
            throw;
        }
        std::memcpy(target, v, sizeof v);
        mState.fieldNumber = before + 1;
        return;
    }
    case Form::ucs: readUcs(field.goal == Goal::paperUcs); return;
    case Form::table: {
        count();
        old_smdsc& table = mContext.tables[field.arg];
        // Sizes and counts are unsigned, so a stored 40000 must not turn negative on its way to
        // the descriptor.
        const auto size = static_cast<std::uint16_t>(int16());
        const auto records = static_cast<std::uint16_t>(int16());
        (void)int16();
        const auto address = static_cast<std::uint32_t>(int32());
        table.recordSize = size;
        table.count = records;
        table.address = address;
        // The descriptor keeps the pointer to the stream, not a copy of the data, so the stream
        // has to stay open as long as the table is read through it.
        table.context = mStream;
        // The file gives no buffer size; it comes from the defaults of the same table slot.
        table.bufferSize = tableDefaults(field.arg).bufferSize;
        return;
    }
    default: break;
    }
    // The forms left here use one field number each. Those handled above have counted for
    // themselves and returned, and counting them here too would shift every later field against
    // the file's count.
    count();
    switch (field.form) {
    case Form::skip: {
        // As wide as the widest skip in kRun, 84 bytes. An entry with a larger count needs a
        // larger array here.
        std::uint8_t dropped[84];
        bytes(dropped, field.arg);
        return;
    }
    case Form::text: {
        const std::u16string value = text(field.arg);
        switch (field.goal) {
        case Goal::textVariable: store(field.key, HeaderValue::ofText(value.c_str())); break;
        case Goal::menuFirst: mState.menuFirst = value; break;
        case Goal::menuSecond: mState.menuSecond = value; break;
        case Goal::arrowBlock: record.dimblk = value; break;
        case Goal::arrowBlock1: record.dimblk1 = value; break;
        case Goal::arrowBlock2: record.dimblk2 = value; break;
        default: break;
        }
        return;
    }
    case Form::date: {
        KoDbDate date = readDate();
        // Stored as read, whatever the year. The year test below is for the creation and update
        // dates.
        if (field.goal == Goal::dateVariable) {
            store(field.key, HeaderValue::ofDate(date));
            return;
        }
        const bool creation = field.goal == Goal::createDate;
        if (date.year() < 1982 || date.year() > 9999) {
            // A date before the first release is none the drawing can have had: its day becomes the first one.
            KoDbDate first;
            first.setDate(1, 5, 1982);
            // The time of day from the file is kept; only the day is replaced.
            date.setJulianDate(first.julianDay(), date.msecsPastMidnight());
            if (creation)
                mHeader.setTduCreate(date);
            else
                mHeader.setTduUpdate(date);
        } else {
            (void)(creation ? mHeader.setTdlCreate(date) : mHeader.setTdlUpdate(date));
        }
        return;
    }
    case Form::calendarTime: {
        std::int16_t v[7];
        // The parts lie in this order in the file, so the loop must run forwards.
        for (std::int16_t& part : v)
            part = int16();
        KoDbDate date;
        date.setDate(v[0], v[1], v[2]);
        // A damaged file's parts can make a time of many days, past what 32 bits of milliseconds hold: the whole
        // days go to the date and the rest, within the day, to its time.
        constexpr std::int64_t kMsecsPerDay = 86'400'000;
        // The first factor is widened to 64 bits so the whole sum is worked out there. Hours alone
        // can reach 32767, about 118 thousand million milliseconds.
        const std::int64_t msecs = ((std::int64_t{v[3]} * 60 + v[4]) * 60 + v[5]) * 1000 + v[6];
        std::int64_t days = msecs / kMsecsPerDay;
        std::int64_t rest = msecs % kMsecsPerDay;
        // Division rounds toward zero, so a negative time leaves a negative rest. Minus one hour
        // gives 0 days and -3,600,000, corrected to -1 day and 82,800,000. Twenty-five hours need
        // no correction: 1 day and 3,600,000.
        if (rest < 0) {
            rest += kMsecsPerDay;
            --days;
        }
        // The day wraps as the date's own carry of whole days does.
        const auto day = static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::int64_t{date.julianDay()} + days));
        date.setJulianDate(static_cast<std::int32_t>(day), static_cast<std::int32_t>(rest));
        mHeader.setCtd_crash(date);
        return;
    }
    case Form::handle: {
        std::uint8_t b[8];
        bytes(b, 8);
        std::uint64_t seed = 0;
        // Builds the number from the highest byte down, so eight bytes ending in 01 A2 with zeros
        // before them give 0x1A2.
        for (std::uint8_t byte : b)
            seed = seed << 8 | byte;
        // The seed handed to the database is at least 1, also when a short read left all eight
        // bytes zero.
        if (seed == 0)
            seed = 1;
        (void)mContext.database->setHandseed(KoDbHandle(seed));
        return;
    }
    default: break;
    }

    // The numeric forms.
    double realValue = 0.0;
    // One of the two values is filled by the form and the goal picks one of them. An entry in kRun
    // must pair them to match: a real goal on an integer form would store 0.
    std::int32_t intValue = 0;
    switch (field.form) {
    case Form::int16: intValue = int16(); break;
    case Form::int32: intValue = int32(); break;
    case Form::byte: {
        std::uint8_t b = 0;
        bytes(&b, 1);
        // The sign is kept, so a byte of 0xFE reaches an integer variable as -2 and not as 254.
        intValue = static_cast<std::int8_t>(b);
        break;
    }
    case Form::real: realValue = real(); break;
    default: break;
    }
    switch (field.goal) {
    case Goal::none: return;
    case Goal::boolVariable: store(field.key, HeaderValue::ofInt(intValue != 0 ? 1 : 0)); return;
    case Goal::intVariable: store(field.key, HeaderValue::ofInt(intValue)); return;
    // Undoes the sign that int16() gave: a stored 0xFFFF arrives here as -1 and is kept as 65535.
    case Goal::unsignedShort: store(field.key, HeaderValue::ofInt(static_cast<std::uint16_t>(intValue))); return;
    case Goal::realVariable: store(field.key, HeaderValue::ofReal(realValue)); return;
    case Goal::colorVariable: {
        KoCmColor color;
        (void)color.setColorIndex(static_cast<std::uint16_t>(intValue));
        store(field.key, HeaderValue::ofColor(color));
        return;
    }
    case Goal::section: {
        // File order puts the block section before the extra one. The values are kept with their
        // top three bits here; readR12HeaderBlock masks them for its comparison and readR12Header
        // strips them at the end.
        std::uint32_t* values[6] = {&mContext.sections.entitiesStart, &mContext.sections.entitiesEnd,
                                    &mContext.sections.blocksStart,   &mContext.sections.blocksSize,
                                    &mContext.sections.extraStart,    &mContext.sections.extraSize};
        *values[field.arg] = static_cast<std::uint32_t>(intValue);
        return;
    }
    case Goal::viewportReal: {
        // Indexed by ViewportField. The null places belong to values that are not single reals,
        // and they keep the later ones in position; the last two enumerators lie beyond the end of
        // the array.
        double* targets[] = {&vp.center[0],
                             &vp.center[1],
                             &vp.height,
                             nullptr,
                             &vp.snapIncrements[0],
                             &vp.snapIncrements[1],
                             &vp.snapBase[0],
                             &vp.snapBase[1],
                             &vp.snapAngle,
                             nullptr,
                             nullptr,
                             nullptr,
                             &vp.gridIncrements[0],
                             &vp.gridIncrements[1],
                             nullptr,
                             nullptr,
                             nullptr,
                             &vp.twist,
                             &vp.lensLength,
                             &vp.frontClip,
                             &vp.backClip};
        // Rejects both an index past the array and a null place, so an entry paired with a wrong
        // enumerator drops its value.
        if (field.arg < sizeof targets / sizeof targets[0] && targets[field.arg])
            *targets[field.arg] = realValue;
        return;
    }
    case Goal::viewportShort: {
        const auto value = static_cast<std::int16_t>(intValue);
        switch (field.arg) {
        case kSnapOn: vp.snapOn = value; break;
        case kIsometricSnap: vp.isometricSnap = value; break;
        case kSnapPair: vp.snapPair = value; break;
        case kGridOn: vp.gridOn = value; break;
        case kCircleSides: vp.circleSides = value; break;
        case kViewMode: vp.viewMode = value; break;
        case kUcsIcon: vp.ucsIcon = value; break;
        default: break;
        }
        return;
    }
    case Goal::tableIndex: {
        // In the order of IndexField. The indexes are stored as read, signed and without a test
        // against the size of their tables.
        std::int16_t* indexes[] = {&record.layerIndex,    &record.textStyleIndex, &record.dimTextStyleIndex,
                                   &record.linetypeIndex, &record.dimStyleIndex,  &record.topViewportIndex,
                                   &record.ucsIndex,      &record.paperUcsIndex};
        *indexes[field.arg] = static_cast<std::int16_t>(intValue);
        return;
    }
    // Goes to the context and not to the header, where the recovery in readR12Header also picks it
    // up.
    case Goal::hasHandles: mContext.hasHandles = intValue != 0; return;
    case Goal::legacyUnit: (void)mHeader.setDimunit(intValue); return;
    case Goal::legacyFit: (void)mHeader.setDimfit(intValue); return;
    // The master flag of these drawings has no variable of its own in later releases.
    case Goal::masterFlag: return;
    default: return;
    }
}

// Picks the drawing's code page: the host's, unless the file is long enough to name its own and names one that
// the host can take. False when the file that should name one ends before it.
bool drawingCodePage(AFILE* stream, std::int32_t lengths, std::int32_t& chosen)
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // Without a host the page is 0, and that stays the result unless the file names a usable one.
    const std::int32_t system = host ? static_cast<std::int32_t>(host->getSystemCodePage()) : 0;
    chosen = system;
    if (lengths < kLengthsForCodePage)
        return true;
    // The caller is in the middle of a checked read at byte 20. The position is saved so that this
    // look ahead does not move the start of the run, and the plain readAll is used instead of
    // crcreadBytes.
    const std::int32_t position = stream->tell();
    std::uint8_t b[2];
    const bool read = stream->seek(kCodePageOffset, 0) && stream->readAll(b, 2);
    if (read) {
        const std::int32_t page = static_cast<std::int16_t>(kodb::loadLe16(b));
        // A page of 12 gives way when the host uses one of these four pages, and a page of 24
        // gives way to a host on 27. In those cases, as with 0, 1 or anything above 45, the host's
        // page stays chosen.
        const bool farEastClash = page == 12 && (system == 22 || system == 24 || system == 25 || system == 26);
        if (page != 0 && page != 1 && page <= 45 && !farEastClash && !(page == 24 && system == 27))
            chosen = page;
    }
    (void)stream->seek(position, 0);
    // The position is restored first, so the stream is put back on failure too. A page that was
    // read but turned down still counts as success.
    return read;
}

// Must run after the whole block has been read and accepted, since it replaces values that the run
// may have stored.
void applyOldFormatFixups(KoDbHeader& header, const R12HeaderReadState& state, std::int32_t version)
{
    using kodb::HeaderKey;
    if (version <= 9)
        header.storeValue(HeaderKey::kDimaso, HeaderValue::ofInt(0));
    if (version < 14) {
        header.storeValue(HeaderKey::kUnitmode, HeaderValue::ofInt(0));
        constexpr double kUxzsf = 412148564080.0;
        // The other factors follow from this one: uxleni is its reciprocal and uxarea its square,
        // so a change to kUxzsf carries through to all of them.
        const double uxleno = kUxzsf / 0.0254;
        header.storeValue(HeaderKey::kUxzsf, HeaderValue::ofReal(kUxzsf));
        header.storeValue(HeaderKey::kUnzsf, HeaderValue::ofText(u"meter"));
        header.storeValue(HeaderKey::kUxleno, HeaderValue::ofReal(uxleno));
        header.storeValue(HeaderKey::kUxleni, HeaderValue::ofReal(1.0 / uxleno));
        const std::u16string length = kodb::messageText(kodb::msg::r12UnitLengthName);
        header.storeValue(HeaderKey::kUnleno, HeaderValue::ofText(length.c_str()));
        header.storeValue(HeaderKey::kUnleni, HeaderValue::ofText(length.c_str()));
        header.storeValue(HeaderKey::kUxarea, HeaderValue::ofReal(uxleno * uxleno));
        const std::u16string area = kodb::messageText(kodb::msg::r12UnitAreaName) + length;
        header.storeValue(HeaderKey::kUnarea, HeaderValue::ofText(area.c_str()));
    }
    // A stored 100 becomes 64, while 64 and less stay as they are.
    if (header.value(HeaderKey::kMaxactvp).integer > 64)
        header.storeValue(HeaderKey::kMaxactvp, HeaderValue::ofInt(64));
    // At most 15 + 45 = 60 characters. The joined name replaces whatever the run stored under
    // kMenu from its own 60-byte field.
    const std::u16string menu = state.menuFirst + state.menuSecond;
    header.storeValue(HeaderKey::kMenu, HeaderValue::ofText(menu.c_str()));
    // Taken once before either replacement. A depth of 0 becomes 3020 and 32763 becomes 0; testing
    // the header again after the first store could turn the second case into 3020.
    const std::int32_t depth = header.value(HeaderKey::kTreedepth).integer;
    if (depth == 0)
        header.storeValue(HeaderKey::kTreedepth, HeaderValue::ofInt(3020));
    else if (depth == 32763)
        header.storeValue(HeaderKey::kTreedepth, HeaderValue::ofInt(0));
}

} // namespace

// Reads the field run from the stream's position; the integer kRunEnded is thrown where the file's count ends.
void readR12HeaderVariables(R12ReadContext& context, R12HeaderReadState& state, bool& shortRead)
{
    // Values go into the state, context and header as they are read, so those from before the end
    // of the run remain when the exception passes through.
    FieldRun run(context, state, headerOf(context.database));
    try {
        run.run();
    } catch (int) {
        // The flag has to be handed over on this path as well. The caller treats the end of the
        // count as normal and relies on the flag to tell whether the bytes were really there.
        shortRead = run.shortRead();
        throw;
    }
    shortRead = run.shortRead();
}

// The frame around the run: prologue, code page, version, the run itself, then check value, sentinel and end.
Tarn::ErrorStatus readR12HeaderBlock(R12ReadContext& context, R12HeaderReadState& state, bool& damaged)
{
    // Set to true just for a check value or sentinel that does not match. Callers use it to tell
    // damage that may be rebuilt from failures that end the read.
    damaged = false;
    if (!context.stream || !context.database)
        return Tarn::eInvalidInput;
    AFILE* stream = context.stream;
    KoDbHeader& header = headerOf(context.database);
    if (!stream->seek(0, 0))
        return Tarn::eEndOfFile;
    // Comes before the prologue is read, so the check value takes in the block from its first
    // byte. Neither this call nor crcend takes an argument, so the running value is kept outside
    // the context and no other checked read may start in between.
    crcinit();
    std::uint8_t prologue[kFieldsStart] = {};
    if (crcreadBytes(stream, prologue, kFieldsStart) != kFieldsStart)
        return Tarn::eEndOfFile;
    const auto first = static_cast<std::int16_t>(kodb::loadLe16(prologue + kPrologueBytes));
    const auto second = static_cast<std::int16_t>(kodb::loadLe16(prologue + kPrologueBytes + 2));
    const auto third = static_cast<std::int16_t>(kodb::loadLe16(prologue + kPrologueBytes + 4));
    // The first length counts double. Lengths of 50, 40 and 3 give 143 fields, just enough for the
    // file to name its code page. Each is a signed 16-bit value, so the sum fits easily in 32
    // bits.
    const std::int32_t lengths = 2 * first + second + third;
    // A drawing that says it keeps its code page and holds none cannot be read.
    if (!drawingCodePage(stream, lengths, context.codePage))
        return Tarn::eEndOfFile;
    // Done before the version test, so the file already has its code page when a version is
    // refused.
    if (context.file)
        context.file->setCodePage(context.codePage);
    if (context.version > kNewestOldVersion)
        return Tarn::eInvalidZsfVersion;
    // The version comes from the context, which the caller must have filled in; it is not read
    // from the prologue here.
    state.record.formatVersion = static_cast<std::int16_t>(context.version);
    state.fieldCount = lengths;
    state.fieldNumber = 1;

    bool shortRead = false;
    try {
        readR12HeaderVariables(context, state, shortRead);
    } catch (int code) {
        // kRunEnded is the normal end for a file with fewer fields than kRun, and reading goes on
        // with the check value. Another integer means the header is bad.
        if (code != kRunEnded)
            return Tarn::eBadZsfHeader;
    }
    // Tested before the check value because a short read has filled fields with zeros. If the
    // stream still has bytes left the header is bad; at its end the file is simply cut off.
    if (shortRead)
        return stream->tell() < stream->size() ? Tarn::eBadZsfHeader : Tarn::eEndOfFile;

    if (context.version >= kFirstVersionWithCheck) {
        // Closed before the stored value is read, and that value is read with readAll, so it does
        // not enter its own check.
        const std::uint16_t computed = crcend();
        std::uint8_t stored[2] = {};
        std::uint8_t sentinel[16] = {};
        const bool got = stream->readAll(stored, 2);
        // A file that ends before the check value is treated like one that does not match, and so
        // can also be rebuilt. The sentinel test below does the same.
        if (!got || kodb::loadLe16(stored) != computed) {
            damaged = true;
            kodb::printMessage(kodb::msg::r12HeaderCrcMismatch, context.file ? context.file->fileName() : u"");
            return Tarn::eZsfCRCDoesNotMatch;
        }
        if (!stream->readAll(sentinel, 16) ||
            std::memcmp(sentinel, kSectionSentinels[kEntitiesSentinels].data(), 16) != 0) {
            damaged = true;
            kodb::printMessage(kodb::msg::r12HeaderSentinelMismatch, context.file ? context.file->fileName() : u"");
            return Tarn::eZsfSentinelDoesNotMatch;
        }
    }
    // The entities follow the header block directly.
    const std::int32_t end = stream->tell();
    // The top three bits are masked off for the comparison, so a stored 0x40000500 is expected at
    // 0x500.
    const auto expected = static_cast<std::int32_t>(context.sections.entitiesStart & 0x1FFFFFFFu);
    // Catches a field count or a layout that does not fit the file, which older versions have no
    // check value to reveal. It leaves damaged false, so no rebuilding is tried.
    if (end != expected) {
        kodb::printMessage(kodb::msg::r12HeaderEndMismatch, end, expected);
        return Tarn::eBadZsfHeader;
    }
    applyOldFormatFixups(header, state, context.version);
    return Tarn::eOk;
}

namespace {

// The axes of one space's coordinate system as the header's setters take them: of unit length, or the world axes
// both when either has no length, as a coordinate system record's are.
void keepUsableAxes(KoDbHeader& header, HeaderKey xKey, HeaderKey yKey)
{
    const KoGeVector3d x = header.value(xKey).vector3d();
    const KoGeVector3d y = header.value(yKey).vector3d();
    if (x.isZeroLength() || y.isZeroLength()) {
        header.storeValue(xKey, kodb::initialHeaderValue(xKey));
        header.storeValue(yKey, kodb::initialHeaderValue(yKey));
        return;
    }
    // Scales to unit length, so (3, 4, 0) becomes (0.6, 0.8, 0). This is reached only when both
    // axes have a length to divide by.
    const KoGeVector3d xUnit = x.normal();
    const KoGeVector3d yUnit = y.normal();
    header.storeValue(xKey, HeaderValue::ofPoint(xUnit.x, xUnit.y, xUnit.z));
    header.storeValue(yKey, HeaderValue::ofPoint(yUnit.x, yUnit.y, yUnit.z));
}

// The active viewport's values that no viewport may hold keep their initial values: a height, an aspect or a lens
// length that is not above zero, a view direction of no length.
void keepUsableViewport(ActiveViewportValues& viewport)
{
    const ActiveViewportValues initial;
    // The negated comparison is true for NaN as well as for zero and negatives; the second test
    // catches infinity, which is above zero.
    if (!(viewport.height > 0.0) || !std::isfinite(viewport.height))
        viewport.height = initial.height;
    if (!(viewport.aspect > 0.0) || !std::isfinite(viewport.aspect))
        viewport.aspect = initial.aspect;
    if (!(viewport.lensLength > 0.0) || !std::isfinite(viewport.lensLength))
        viewport.lensLength = initial.lensLength;
    const double* d = viewport.direction;
    const double squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // The limit applies to the squared length, so a direction shorter than 0.001 is replaced: (0,
    // 0, 0.0005) gives 2.5e-7. NaN fails the comparison, and components so large that the square
    // overflows are caught as not finite.
    if (!(squared >= 1e-6) || !std::isfinite(squared))
        std::memcpy(viewport.direction, initial.direction, sizeof viewport.direction);
}

// The aspect is passed by value on purpose of the call in readR12Header that hands in the
// viewport's own aspect: the first line here clears the viewport, and a reference would see the
// cleared value.
void resetViewport(ActiveViewportValues& viewport, double aspect)
{
    viewport = ActiveViewportValues{};
    viewport.aspect = aspect;
    // New drawings of a host that works in metric units snap by halves.
    const KoDbHeader* defaults = kodbGetZeroDocDefaultHeader();
    const bool metric = defaults && defaults->value(HeaderKey::kMeasurement).integer == 1;
    // Set before the file is read, so increments in the file replace these and a run that ends
    // before them leaves them standing.
    viewport.snapIncrements[0] = viewport.snapIncrements[1] = metric ? 0.5 : 1.0;
}

} // namespace

// Reads the block, rebuilds the header if it is damaged and recovery is wanted, replaces unusable
// values, and builds the active viewport's record from what remains. Before that last step a
// failure returns with no new viewport record in the context.
Tarn::ErrorStatus readR12Header(R12ReadContext& context, R12HeaderReadState& state)
{
    KoDbHeader& header = headerOf(context.database);
    state.record.header = &header;
    // The file keeps no aspect ratio of its active viewport: the host's drawing area gives it.
    const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    resetViewport(state.viewport, globals ? globals->GetAspectRatio() : 1.0);
    bool damaged = false;
    Tarn::ErrorStatus status = readR12HeaderBlock(context, state, damaged);
    if (status == Tarn::eInvalidZsfVersion)
        return status;
    // Failures other than a check value or sentinel that does not match are returned as they are,
    // even when recovery was asked for.
    if (status != Tarn::eOk && !damaged)
        return status;
    if (damaged) {
        if (!context.recover) {
            kodb::printMessage(kodb::msg::r12HeaderDamaged);
            return Tarn::eZsfNeedsRecovery;
        }
        kodb::printMessage(kodb::msg::r12RebuildingHeader);
        // The recovery works on a copy, so the context's flag changes only if rebuilding succeeds.
        bool hasHandles = context.hasHandles;
        std::uint8_t seed[8] = {};
        const std::uint64_t current = context.database->handseed().value();
        for (int i = 0; i < 8; ++i)
            seed[i] = static_cast<std::uint8_t>(current >> (56 - 8 * i));
        if (recoverR12Header(context, hasHandles, seed) != 0) {
            kodb::printMessage(kodb::msg::r12HeaderNotRebuilt);
            return Tarn::eZsfNotRecoverable;
        }
        // The damaged run has already stored values, so the header, viewport and record all go
        // back to their starting state before the rebuilt flag and seed are set.
        header.initializeData();
        resetViewport(state.viewport, state.viewport.aspect);
        state.record = R12HeaderRecord{};
        // The reset above also cleared the record's header pointer and version, so both are given
        // again.
        state.record.header = &header;
        state.record.formatVersion = static_cast<std::int16_t>(context.version);
        context.hasHandles = hasHandles;
        std::uint64_t rebuilt = 0;
        for (std::uint8_t byte : seed)
            rebuilt = rebuilt << 8 | byte;
        (void)context.database->setHandseed(KoDbHandle(rebuilt == 0 ? 1 : rebuilt));
        kodb::printMessage(kodb::msg::r12HeaderRebuilt);
    }
    // A value that no drawing may hold is one the file's damage gave: the variable keeps its initial value, so
    // that nothing built from it later refuses it.
    for (std::size_t key = 0; key < kodb::kHeaderVariableCount; ++key) {
        const auto which = static_cast<HeaderKey>(key);
        if (kodb::checkHeaderValue(which, header.value(which)) != Tarn::eOk)
            header.storeValue(which, kodb::initialHeaderValue(which));
    }
    // After the loop above, because it works on the values the loop has left in the header.
    keepUsableAxes(header, HeaderKey::kUcsxdir, HeaderKey::kUcsydir);
    keepUsableAxes(header, HeaderKey::kPucsxdir, HeaderKey::kPucsydir);
    keepUsableViewport(state.viewport);
    {
        const KoGePoint3d base = header.value(HeaderKey::kPinsbase).point3d();
        // The check is given a copy of the point, and whatever it leaves there is stored; its
        // result is not used.
        double checked[3] = {base.x, base.y, base.z};
        (void)VerifyReal::impCheck3dPoint(checked, nullptr);
        header.storeValue(HeaderKey::kPinsbase, HeaderValue::ofPoint(checked[0], checked[1], checked[2]));
    }
    auto record = std::make_unique<KoDbViewportTableRecord>();
    const ActiveViewportValues& vp = state.viewport;
    record->setLowerLeftCorner(KoGePoint2d(0.0, 0.0));
    record->setUpperRightCorner(KoGePoint2d(1.0, 1.0));
    (void)record->setName(u"*Active");
    // The view mode is a set of bits: 1 perspective, 2 front clipping, 4 back clipping, 8
    // coordinate system follows the view, 16 front clip not at the eye. A value of 9 gives
    // perspective with following and the front clip at the eye.
    record->setUcsFollowMode((vp.viewMode & 8) != 0);
    // Bit 1 shows the icon and bit 2 puts it at the origin, so 3 does both.
    record->setIconEnabled((vp.ucsIcon & 1) != 0);
    record->setIconAtOrigin((vp.ucsIcon & 2) != 0);
    // The file has a height and no width, so the width comes from the aspect: 1.5 with a height of
    // 10 gives 15. keepUsableViewport has made both factors finite and above zero.
    record->setWidth(vp.aspect * vp.height);
    record->setPerspectiveEnabled((vp.viewMode & 1) != 0);
    record->setFrontClipEnabled((vp.viewMode & 2) != 0);
    record->setBackClipEnabled((vp.viewMode & 4) != 0);
    // The one bit of the view mode with the opposite sense: the clip is at the eye when 16 is
    // clear.
    record->setFrontClipAtEye((vp.viewMode & 16) == 0);
    record->setHeight(vp.height);
    record->setCenterPoint(KoGePoint2d(vp.center[0], vp.center[1]));
    record->setTarget(KoGePoint3d(vp.target[0], vp.target[1], vp.target[2]));
    record->setViewDirection(KoGeVector3d(vp.direction[0], vp.direction[1], vp.direction[2]));
    record->setViewTwist(vp.twist);
    record->setLensLength(vp.lensLength);
    record->setFrontClipDistance(vp.frontClip);
    record->setBackClipDistance(vp.backClip);
    record->setSnapAngle(vp.snapAngle);
    record->setSnapBase(KoGePoint2d(vp.snapBase[0], vp.snapBase[1]));
    record->setSnapIncrements(KoGePoint2d(vp.snapIncrements[0], vp.snapIncrements[1]));
    record->setGridIncrements(KoGePoint2d(vp.gridIncrements[0], vp.gridIncrements[1]));
    record->setCircleSides(static_cast<std::uint16_t>(vp.circleSides));
    record->setSnapEnabled(vp.snapOn != 0);
    record->setGridEnabled(vp.gridOn != 0);
    record->setIsometricSnapEnabled(vp.isometricSnap != 0);
    record->setSnapPair(vp.snapPair);
    // The context takes over ownership, and the local pointer is empty from here on.
    context.viewportRecord = std::move(record);
    SectionValues& s = context.sections;
    // For unsigned values the remainder by 0x20000000 is the same as keeping the low 29 bits, so
    // 0x40000500 becomes 0x500. It is done last, on success, so the code that uses the sections
    // afterwards gets plain offsets and sizes.
    for (std::uint32_t* value :
         {&s.entitiesStart, &s.entitiesEnd, &s.extraStart, &s.extraSize, &s.blocksStart, &s.blocksSize})
        *value %= 0x20000000u;
    return Tarn::eOk;
}

} // namespace kodb::release12
