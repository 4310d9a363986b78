// The ten symbol tables of a release 12 drawing: arrays of fixed-size records, each decoded into the record of
// the old table interface and stored into the table of its kind at its index.

#include "formats/release12/messages.h"
#include "formats/release12/read_context.h"
#include "formats/release12/release12_file.h"

#include "blocks/records/block_table/block_table_record_imp.h"
#include "database/filers/binary/legacy_strings.h"
#include "foundation/basics/little_endian.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/symbol_table_imp.h"

#include <kodb/blocks/records/block_legacy.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header.h>
#include <kodb/database/legacy/old_records.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/objects/dictionaries/dictionary_with_default.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/legacy_dim_style.h>
#include <kodb/symbols/layers/layer_legacy.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/symbols/linetypes/linetype_legacy.h>
#include <kodb/symbols/linetypes/linetype_table.h>
#include <kodb/symbols/tables/legacy_record.h>
#include <kodb/symbols/tables/reg_app_table.h>
#include <kodb/symbols/tables/symbol_table.h>
#include <kodb/symbols/text_styles/text_style_legacy.h>
#include <kodb/symbols/text_styles/text_style_table.h>
#include <kodb/symbols/views/legacy_view_records.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kodb::release12 {

// Returns the bytes taken from the stream, not the characters written: the full count on success
// and 0 for a null stream, a zero count or a short read. RecordReader::text compares this result
// with the count it asked for.
std::uint32_t b_rostring(AFILE* stream, char16_t* out, std::uint32_t capacity, std::int32_t codePage,
                         std::uint32_t bytes)
{
    if (!stream || bytes == 0)
        return 0;
    std::vector<char> text(bytes);
    if (!stream->readAll(text.data(), bytes))
        return 0;
    // The last byte is the terminator's place and is not converted. The check for zero bytes above
    // keeps this subtraction from wrapping round.
    convertOldString(text.data(), bytes - 1, out, capacity, codePage);
    return bytes;
}

// Same contract as b_rostring, but crcreadString does the reading and the conversion. A count
// other than the requested one is reported as 0, so a caller needs one comparison.
std::uint32_t b_rcostring(AFILE* stream, char16_t* out, std::uint32_t capacity, std::int32_t codePage,
                          std::uint32_t bytes)
{
    if (!stream || bytes == 0)
        return 0;
    return crcreadString(stream, out, capacity, bytes, true, codePage) == bytes ? bytes : 0;
}

// The extended form of the newest formats is none that these files hold: one byte is taken and nothing given.
std::uint32_t b_rxstring(AFILE* stream, char16_t*, std::uint32_t, std::int32_t, std::uint32_t)
{
    std::uint8_t dropped = 0;
    if (stream)
        (void)stream->readAll(&dropped, 1);
    return 0;
}

// Skips one byte as b_rxstring does, but takes it through crcreadBytes.
std::uint32_t b_rcxstring(AFILE* stream, char16_t*, std::uint32_t, std::int32_t, std::uint32_t)
{
    std::uint8_t dropped = 0;
    if (stream)
        (void)crcreadBytes(stream, &dropped, 1);
    return 0;
}

namespace {

// Bits of the flag byte that opens each record. adjustFlags settles how the three combine before
// setupRecord stores the record.
constexpr std::uint32_t kDeleted = 0x80;
constexpr std::uint32_t kDependent = 0x10;
constexpr std::uint32_t kResolved = 0x20;
constexpr std::int32_t kFirstVersionWithUsedCount = 15;
constexpr std::int32_t kFirstVersionWithRecordCheck = 14;
constexpr std::int32_t kFirstVersionWithSecondViewBlock = 12;
// The count includes the terminator's byte, so a name is converted from at most 31 bytes.
constexpr std::uint16_t kNameBytes = 32;

// The position in this array is the slot and the first number is the table type. They differ
// because type 4 has no entry: types 1 to 3 sit in slots 0 to 2, and from type 5 on the slot is
// the type less 2, so type 5 is in slot 3 and type 11 in slot 9.
constexpr TableDefaults kDefaults[kTableSlots] = {
    {1, 45, 40},   {2, 41, 32},   {3, 198, 2232}, {5, 191, 1104},  {6, 153, 264},
    {7, 109, 128}, {8, 253, 448}, {9, 37, 24},    {10, 324, 2232}, {11, 43, 40},
};

// Reads the fields of one record at the stream's position.
class RecordReader
{
public:
    // The stream is borrowed and must outlive the reader. It has to stand at the record's first
    // byte already, since the reader moves forward field by field and does no seeking.
    RecordReader(AFILE* stream, std::int32_t codePage) : mStream(stream), mCodePage(codePage) {}
    // A failure sticks: once a read falls short this stays true, so old_getsm can read a whole
    // record without checks between the fields and ask once at the end.
    bool failed() const { return mFailed; }
    void raw(void* out, std::size_t n)
    {
        // Clearing first gives the callers' local arrays defined bytes even when the read fails,
        // so the number built from them is not taken from uninitialised memory.
        std::memset(out, 0, n);
        if (!mStream->readAll(out, n))
            mFailed = true;
    }
    std::uint8_t byte()
    {
        std::uint8_t b = 0;
        raw(&b, 1);
        return b;
    }
    std::int16_t int16()
    {
        std::uint8_t b[2];
        raw(b, 2);
        // The bytes are put together low byte first whatever the host's order: 2C 01 gives 300,
        // and FF FF gives -1 after the cast.
        return static_cast<std::int16_t>(kodb::loadLe16(b));
    }
    std::int32_t int32()
    {
        std::uint8_t b[4];
        raw(b, 4);
        return static_cast<std::int32_t>(kodb::loadLe32(b));
    }
    double real()
    {
        std::uint8_t b[8];
        raw(b, 8);
        // The bits are assembled as an integer and then copied into the double, which avoids
        // reading one type through a pointer to another. Any bit pattern gets through, NaN and
        // infinity included, which is why the viewport case filters its values.
        const std::uint64_t bits = kodb::loadLe64(b);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // An old-format text of n bytes, the last of them taken as the terminator.
    std::u16string text(std::uint16_t n)
    {
        // One unit more than the byte count, all zero, leaves room for a terminator. The string is
        // then cut at its first zero unit, so padding after a short name is dropped. A failed read
        // sets mFailed, and the caller learns of it through failed().
        std::u16string out(std::size_t(n) + 1, u'\0');
        if (b_rostring(mStream, out.data(), n + 1u, mCodePage, n) != n)
            mFailed = true;
        out.resize(std::char_traits<char16_t>::length(out.c_str()));
        return out;
    }

private:
    AFILE* mStream;
    std::int32_t mCodePage;
    bool mFailed = false;
};

void copyText(char16_t* out, std::size_t capacity, const std::u16string& text)
{
    // Longer text is cut to leave room for the terminator. The capacity must be at least 1,
    // because 0 would wrap round to a huge count.
    const std::size_t n = std::min(capacity - 1, text.size());
    std::memcpy(out, text.data(), n * sizeof(char16_t));
    out[n] = u'\0';
}

double finite(double value, double replacement)
{
    return std::isfinite(value) ? value : replacement;
}

// One decoded record of any kind; the part that its kind uses is filled.
struct DecodedRecord
{
    std::uint32_t flags = 0;
    // The name is kept here and not in the legacy part. The storing functions lend a pointer to a
    // copy of it to the header while the record is being stored.
    std::u16string name;
    std::uint16_t usedCount = 65535;
    std::u16string description;
    // -1 means that no definition is known, which is what a replaced block record carries.
    std::int64_t blockAddress = -1;
    s_layer layer;
    s_tstyle style;
    s_ltype linetype;
    KoDbLegacyViewRecord view;
    KoDbLegacyUcsRecord ucs;
    KoDbLegacyViewportRecord viewport;
    dv_ent dimStyle;
    KoDbLegacyVXRecord vx;
    // The index as the file gives it. setupRecord saves it with the new record's id in vxLinks,
    // because it cannot be turned into an object while the table is still being filled.
    std::int64_t vxViewportIndex = 0;

    // This also covers the early returns of storeDimStyle, which leave header.name pointing into a
    // local string that is gone by then.
    ~DecodedRecord()
    {
        // The legacy records free no names of their own here: every name is set just before storing and
        // taken back after.
        for (s_hdr* header : {static_cast<s_hdr*>(&layer), static_cast<s_hdr*>(&style), static_cast<s_hdr*>(&linetype),
                              static_cast<s_hdr*>(&view), static_cast<s_hdr*>(&ucs), static_cast<s_hdr*>(&viewport),
                              &dimStyle.header, static_cast<s_hdr*>(&vx)})
            header->name = nullptr;
    }
};

} // namespace

// A slot out of range gets the entry of slot 0, so the reference is valid for any argument. A -1
// from slotOfTableType therefore yields the entry of type 1 and has to be caught by the caller
// beforehand.
const TableDefaults& tableDefaults(int slot)
{
    return kDefaults[slot >= 0 && slot < kTableSlots ? slot : 0];
}

// The reverse of the slot order: type 5 gives 3, while type 4 or any unknown type gives -1.
int slotOfTableType(int type)
{
    for (int slot = 0; slot < kTableSlots; ++slot)
        if (kDefaults[slot].type == type)
            return slot;
    return -1;
}

namespace {

// Decodes record i of a table into the record buffer: eEndOfFile for a short read or an index past the table.
Tarn::ErrorStatus old_getsm(const R12ReadContext& context, const old_smdsc& table, std::int32_t i, DecodedRecord& out)
{
    if (i >= table.count)
        return Tarn::eEndOfFile;
    if (i < 0 || table.type == 4) {
        r12misc::smAbort(1);
        return Tarn::eInvalidIndex;
    }
    AFILE* stream = context.stream;
    // The offset is computed in 64 bits: address 1000, record 3 and size 41 give 1123. The seek is
    // needed even when records are read in order, because recordHoldsTogether may have moved the
    // stream past this one.
    if (!stream->seek(std::int64_t(table.address) + std::int64_t(i) * table.recordSize, 0))
        return Tarn::eEndOfFile;
    RecordReader in(stream, static_cast<std::int32_t>(winCodePageFromId(context.codePage)));
    // Every kind begins alike: one flag byte, 32 bytes of name and, from version 15 on, a two-byte
    // count. The fields of the kind thus begin at byte 33 or 35.
    out.flags = in.byte();
    if (context.version >= 17) {
        // Names of the newest formats come in an extended form, which is not read.
        char16_t name[kNameBytes + 1] = {};
        (void)b_rxstring(stream, name, kNameBytes + 1, 0, kNameBytes);
        return Tarn::eEndOfFile;
    }
    out.name = in.text(kNameBytes);
    out.usedCount = context.version >= kFirstVersionWithUsedCount ? static_cast<std::uint16_t>(in.int16()) : 65535;
    switch (table.type) {
    case 1:
        // A signed 32-bit place of the block's definition. The four bytes after it are read and
        // dropped.
        out.blockAddress = in.int32();
        (void)in.int32();
        break;
    case 2: {
        // Values from -257 to 257 are kept. Others become 7 with the sign preserved: 300 gives 7
        // and -300 gives -7.
        const std::int16_t color = in.int16();
        out.layer.color =
            color >= -32700 && std::abs(color) <= 257 ? color : static_cast<std::int16_t>(color < 0 ? -7 : 7);
        // Taken unchecked here, since judging it needs the linetype table; setupRecord does that.
        // The linetypes have to be stored before the layers, or the indexes would be reset to 0.
        out.layer.linetypeIndex = in.int16();
        break;
    }
    case 3: {
        s_tstyle& s = out.style;
        s.textSize = in.real();
        s.xScale = in.real();
        s.obliquingAngle = in.real();
        s.flagBits = in.byte();
        s.priorSize = in.real();
        copyText(s.fontFile, sizeof s.fontFile / sizeof s.fontFile[0], in.text(64));
        // With the two-byte count, the fields up to here take 1 + 32 + 2 + 24 + 1 + 8 + 64 = 132
        // bytes. A record of 133 or more has something after them, which is read as the second
        // font file.
        if (table.recordSize >= 133)
            copyText(s.bigFontFile, sizeof s.bigFontFile / sizeof s.bigFontFile[0], in.text(64));
        break;
    }
    case 5: {
        s_ltype& l = out.linetype;
        // The description goes beside the linetype part and not into it. setupRecord writes it as
        // the stored record's comments once putsm has given an id.
        out.description = in.text(48);
        l.alignment = static_cast<char16_t>(in.byte());
        // The count is capped at the number of slots, so later loops over the dashes stay inside
        // the array. The loop below still reads each slot whatever the count says, because the
        // record's layout is fixed.
        l.dashCount = std::min<std::uint8_t>(in.byte(), s_ltype::kSlots);
        l.patternLength = in.real();
        for (double& dash : l.dashLengths)
            dash = in.real();
        break;
    }
    case 6: {
        KoDbLegacyViewRecord& v = out.view;
        v.height = in.real();
        v.width = in.real();
        v.center.x = in.real();
        v.center.y = in.real();
        v.target.x = in.real();
        v.target.y = in.real();
        v.target.z = in.real();
        v.viewMode = in.int16();
        // The second block takes 58 bytes: seven reals and a two-byte value that is read and
        // dropped. Files of version 11 and below end the view before it.
        if (context.version >= kFirstVersionWithSecondViewBlock) {
            v.direction.x = in.real();
            v.direction.y = in.real();
            v.direction.z = in.real();
            v.lensLength = in.real();
            v.frontClip = in.real();
            v.backClip = in.real();
            v.twist = in.real();
            (void)in.int16();
        } else {
            // Files before the second block give it its defaults: the default view direction, then 1.0 and zeros.
            v.direction = KoGeVector3d(0.0, 0.0, 1.0);
            v.lensLength = 1.0;
        }
        break;
    }
    case 7: {
        // Three triples in file order: origin in 0 to 2, x axis in 3 to 5, y axis in 6 to 8.
        double d[9];
        for (double& value : d)
            value = in.real();
        KoGeVector3d x(d[3], d[4], d[5]);
        KoGeVector3d y(d[6], d[7], d[8]);
        // In recovery an axis of almost no length has no direction to keep. Both axes are replaced
        // even if one is good, since a default axis beside an arbitrary one could be parallel to
        // it. Outside recovery the axes are passed on as read.
        if (context.recover && (x.length() < 1e-10 || y.length() < 1e-10)) {
            x = KoGeVector3d(1.0, 0.0, 0.0);
            y = KoGeVector3d(0.0, 1.0, 0.0);
        }
        (void)out.ucs.plane.setUcs(KoGePoint3d(d[0], d[1], d[2]), x, y);
        break;
    }
    case 8: {
        KoDbLegacyViewportRecord& v = out.viewport;
        // The record is read in three runs, 18 reals, 8 short integers and 7 reals, 216 bytes in
        // all, before any value is used. The indexes below are places within those runs, so s[2]
        // is read for its position though it is not stored.
        double d[18];
        for (double& value : d)
            value = in.real();
        std::int16_t s[8];
        for (std::int16_t& value : s)
            value = in.int16();
        double e[7];
        for (double& value : e)
            value = in.real();
        // The corners are fractions of the screen: 1.25 becomes 1.0 and -0.1 becomes 0.0. The
        // finite test comes first because min and max give no dependable answer for NaN.
        auto clamp01 = [](double value) { return std::isfinite(value) ? std::min(1.0, std::max(0.0, value)) : 0.0; };
        v.lowerLeft = KoGePoint2d(clamp01(d[0]), clamp01(d[1]));
        v.upperRight = KoGePoint2d(clamp01(d[2]), clamp01(d[3]));
        v.center = KoGePoint2d(finite(d[4], 0.0), finite(d[5], 0.0));
        v.height = finite(d[6], 1.0);
        // Zero is replaced as well as NaN and infinity, so later code does not meet a zero ratio.
        v.aspectRatio = std::isfinite(d[7]) && d[7] != 0.0 ? d[7] : 1.0;
        v.snapBase = KoGePoint2d(finite(d[8], 0.0), finite(d[9], 0.0));
        v.snapIncrements = KoGePoint2d(finite(d[10], 1.0), finite(d[11], 1.0));
        v.gridIncrements = KoGePoint2d(finite(d[12], 0.0), finite(d[13], 0.0));
        // Each component is replaced by itself. If all three are unreadable the direction becomes
        // (0, 0, 1); a single bad one leaves the other two as read.
        v.direction = KoGeVector3d(finite(d[14], 0.0), finite(d[15], 0.0), finite(d[16], 1.0));
        v.twist = finite(d[17], 0.0);
        v.viewMode = s[0];
        v.circleSides = static_cast<std::uint16_t>(s[1]);
        v.iconBits = s[3];
        v.snapOn = s[4] != 0;
        v.gridOn = s[5] != 0;
        v.isometricSnap = s[6] != 0;
        v.snapPair = s[7];
        v.target = KoGePoint3d(finite(e[0], 0.0), finite(e[1], 0.0), finite(e[2], 0.0));
        v.lensLength = finite(e[3], 50.0);
        v.frontClip = finite(e[4], 0.0);
        v.backClip = finite(e[5], 0.0);
        v.snapAngle = finite(e[6], 0.0);
        break;
    }
    // An application has no fields beyond the common ones, so nothing more is read.
    case 9: break;
    case 10: {
        dv_ent& d = out.dimStyle;
        // The order of these pointers is the order of the fields in the file. Moving, adding or
        // removing one shifts every value read after it, and no check here would notice.
        for (double* value : {&d.dimscale, &d.dimasz, &d.dimexo, &d.dimdli, &d.dimexe, &d.dimrnd, &d.dimdle, &d.dimtp,
                              &d.dimtm, &d.dimtxt, &d.dimcen, &d.dimtsz, &d.dimaltf, &d.dimlfac, &d.dimtvp})
            *value = in.real();
        for (std::uint8_t* value : {&d.dimtol, &d.dimlim, &d.dimtih, &d.dimtoh, &d.dimse1, &d.dimse2, &d.dimtad,
                                    &d.dimzin, &d.dimalt, &d.dimaltd, &d.dimtofl, &d.dimsah, &d.dimtix, &d.dimsoxd})
            *value = in.byte();
        // The texts of 16 and 33 bytes are far shorter than the capacities of 121 and 257, so
        // copyText cuts nothing here.
        copyText(d.dimpost, 121, in.text(16));
        copyText(d.dimapost, 121, in.text(16));
        copyText(d.dimblk, 257, in.text(33));
        copyText(d.dimblk1, 257, in.text(33));
        copyText(d.dimblk2, 257, in.text(33));
        d.dimclrd = in.int16();
        d.dimclre = in.int16();
        d.dimclrt = in.int16();
        d.dimtfac = in.real();
        d.dimgap = in.real();
        // The eighth byte fills the second slot, the eighth value the second place.
        std::uint8_t* bytes[9] = {&d.dimjust, &d.dimsd1,   &d.dimsd2, &d.dimtolj, &d.dimtzin,
                                  &d.dimaltz, &d.dimalttz, &d.dimfit, &d.dimupt};
        for (std::uint8_t* value : bytes)
            *value = in.byte();
        d.dimunit = in.int16();
        d.dimdec = in.int16();
        d.dimtdec = in.int16();
        d.dimaltu = in.int16();
        d.dimalttd = in.int16();
        d.textStyleIndex = static_cast<std::uint16_t>(in.int16());
        d.dimaunit = in.int16();
        break;
    }
    case 11:
        out.vxViewportIndex = in.int32();
        (void)in.int16();
        break;
    default: r12misc::smAbort(2); return Tarn::eInvalidIndex;
    }
    // The one check for all the fields above. A record that ran out halfway is reported as a
    // whole, and readR12Table then does not store it.
    return in.failed() ? Tarn::eEndOfFile : Tarn::eOk;
}

// The record that stands in for one that cannot be read.
void defaultst(DecodedRecord& out, std::int32_t i, const KoDbHeader& header, std::int16_t type)
{
    out = DecodedRecord{};
    // The generated name arrives in an array that the caller must free with delete[]. It is copied
    // first, and a null result leaves the name empty.
    auto uniqueName = [&] {
        char16_t* name = nullptr;
        r12misc::osmio_symtuname(name);
        out.name = name ? name : u"";
        delete[] name;
    };
    // Marks the replacement with a text. storeBlock and the linetype branch of setupRecord write
    // that text into the drawing as comments.
    auto recoveryName = [&](kodb::MessageId description) {
        uniqueName();
        out.description = kodb::messageText(description);
    };
    switch (type) {
    case 1:
        recoveryName(kodb::msg::r12RecoveredBlockRecord);
        out.blockAddress = -1;
        break;
    case 2:
        out.layer.color = 7;
        // The first layer, text style and linetype get their fixed names and not generated ones,
        // because a drawing expects to find these records under them.
        if (i == 0)
            out.name = u"0";
        else
            recoveryName(kodb::msg::r12RecoveredLayerRecord);
        break;
    case 3:
        out.style.xScale = 1.0;
        // The height comes from the drawing's header, so the header variables must be loaded
        // before the tables for a replacement to get the right value.
        out.style.priorSize = header.value(kodb::HeaderKey::kTextsize).real[0];
        if (i == 0)
            out.name = u"Standard";
        else
            recoveryName(kodb::msg::r12RecoveredTextStyleRecord);
        break;
    case 5:
        out.linetype.alignment = u'A';
        if (i == 0) {
            out.name = u"Continuous";
            out.description = u"Solid line";
        } else {
            recoveryName(kodb::msg::r12RecoveredLinetypeRecord);
        }
        break;
    case 6:
    case 7:
    // 128 is kDeleted. Views, coordinate systems and viewports are not rebuilt: adjustFlags gives
    // the empty record a unique name, and it fills its index so that the records after it keep
    // theirs.
    case 8: out.flags = 128; break;
    case 9:
        // The first application is the library's own; another takes a name of its own, since an application
        // without a name is none the table may hold.
        out.flags = 0;
        out.usedCount = 0;
        if (i == 0)
            out.name = kodbReservedAppName;
        else
            uniqueName();
        break;
    default: break;
    }
}

// Reads record i ahead of decoding it and compares it with its check value: false for a bad record.
bool recordHoldsTogether(const R12ReadContext& context, const old_smdsc& table, std::int32_t i)
{
    // Older files carry no check value, so there is nothing to compare and the record passes.
    if (context.version < kFirstVersionWithRecordCheck)
        return true;
    AFILE* stream = context.stream;
    // Without this test, the subtraction below would wrap round for a size of 0 or 1 and ask for a
    // huge buffer.
    if (table.recordSize < 2)
        return false;
    // The last two bytes are the check value, stored low byte first, and cover all the bytes
    // before them: a record of 41 bytes has 39 of data.
    std::vector<std::uint8_t> data(table.recordSize - 2u);
    std::uint8_t stored[2];
    if (!stream->seek(std::int64_t(table.address) + std::int64_t(i) * table.recordSize, 0) ||
        !stream->readAll(data.data(), data.size()) || !stream->readAll(stored, 2)) {
        kodb::printMessage(kodb::msg::r12TableRecordShort, i);
        return false;
    }
    // The running sum lives outside this function. The three calls must stay together, with no
    // other checksum work between them.
    crcinit();
    crcadd(data.data(), data.size());
    if (crcend() != kodb::loadLe16(stored)) {
        kodb::printMessage(kodb::msg::r12TableRecordCrc, i);
        return false;
    }
    return true;
}

SMIO_ENUM_TYPE kindOf(std::int16_t type)
{
    // A plain cast: the enumerators have to keep the same numbers as the table types of the file.
    return static_cast<SMIO_ENUM_TYPE>(type);
}

// The part of the decoded record that its kind stores, with the common part filled.
s_hdr* legacyPartOf(DecodedRecord& record, std::int16_t type)
{
    switch (type) {
    case 2: return &record.layer;
    case 3: return &record.style;
    case 5: return &record.linetype;
    case 6: return &record.view;
    case 7: return &record.ucs;
    case 8: return &record.viewport;
    case 11: return &record.vx;
    // Types 1, 9 and 10 end here. setupRecord sends blocks and dimension styles to their own
    // functions and uses a bare header for applications, so it does not depend on a part for them.
    default: return nullptr;
    }
}

// Stores a block record: the file's blocks follow the two spaces that every drawing has.
Tarn::ErrorStatus storeBlock(R12ReadContext& context, DecodedRecord& record)
{
    KoDbObjectPointer<KoDbBlockTable> table(context.database->blockTableId(), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    std::u16string name = record.name;
    // adjustFlags leaves block names alone, so deleted and nameless blocks get their unique name
    // here, with *U if none can be made.
    if ((record.flags & kDeleted) != 0 || name.empty()) {
        char16_t* unique = nullptr;
        r12misc::osmio_symtuname(unique);
        name = unique ? unique : u"*U";
        delete[] unique;
    }
    // The record takes the file's block flags and where its definition lies; the name is then checked as any
    // new block's.
    s_block legacy;
    // The deleted bit is held back because the block must first enter the table as a live record.
    // It is erased further down, once it has an id.
    legacy.flags = record.flags & ~kDeleted;
    legacy.name = name.data();
    legacy.definitionAddresses[0] = static_cast<std::int32_t>(record.blockAddress);
    KoDbBlockTableRecord* block = nullptr;
    Tarn::ErrorStatus status = blockRecordFromLegacyRecord(block, legacy);
    // The pointer was borrowed from the local string, so it is taken back before the legacy record
    // is destroyed.
    legacy.name = nullptr;
    if (status != Tarn::eOk)
        return status;
    status = block->setName(name.c_str());
    KoDbObjectId id;
    if (status == Tarn::eOk)
        status = table->add(id, block);
    if (status != Tarn::eOk) {
        // A null id means that no database has taken the block over. It still belongs to this
        // function and must be deleted here.
        if (block->objectId().isNull())
            delete block;
        return status;
    }
    if (!record.description.empty())
        (void)block->setComments(record.description.c_str());
    if ((record.flags & kDeleted) != 0)
        status = block->erase(true);
    const Tarn::ErrorStatus closed = block->close();
    // Just the live blocks that were stored are listed, each with the place of its definition, so
    // that the definitions can be matched to their ids later.
    if (status == Tarn::eOk && (record.flags & kDeleted) == 0) {
        // A recovered record's address of -1 becomes 0x1fffffff, past the end of any blocks section.
        const auto* imp = static_cast<const KoDbImpBlockTableRecord*>(block->imp());
        context.blockAddresses.emplace_back(id, std::int64_t{imp->legacyDefinitionAddress()});
    }
    // An error from the work itself outranks one from closing, but a failed close is still
    // reported.
    return status != Tarn::eOk ? status : closed;
}

Tarn::ErrorStatus storeDimStyle(R12ReadContext& context, DecodedRecord& record, std::int32_t index)
{
    dv_ent& entry = record.dimStyle;
    entry.header.flags = record.flags;
    const std::u16string name = record.name;
    // The entry wants a writable pointer, hence the cast. The string is a local copy that has to
    // live until the conversion is done, after which the pointer is cleared.
    entry.header.name = const_cast<char16_t*>(name.c_str());
    KoDbObjectPointer<KoDbDimStyleTable> table(context.database->dimStyleTableId(), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    KoDbImpSymbolTable& imp = *table->tableImp();
    KoDbDimStyleTableRecord* target = nullptr;
    // A record already at this index is opened and overwritten, so its id and whatever refers to
    // it stay valid. With an empty place, target remains null and the conversion supplies a new
    // record.
    const KoDbObjectId existing = imp.idAt(index);
    if (!existing.isNull()) {
        const Tarn::ErrorStatus opened = kodbOpenKoDbObject(target, existing, KoDb::kForWrite, true);
        if (opened != Tarn::eOk)
            return opened;
    }
    Tarn::ErrorStatus status = kodbDimStyleFromLegacyEntry(context.database, entry, target);
    entry.header.name = nullptr;
    if (status != Tarn::eOk) {
        // A null id marks a new record that nobody else owns, which is deleted. One with an id
        // belongs to the database and is closed.
        if (target && target->objectId().isNull())
            delete target;
        else if (target)
            (void)target->close();
        return status;
    }
    // Just a new record has to be added; one found at the index is in the table already.
    if (target->objectId().isNull()) {
        KoDbObjectId id;
        status = imp.addRecord(id, target, true);
        if (status != Tarn::eOk) {
            if (target->objectId().isNull())
                delete target;
            return status;
        }
    }
    if ((record.flags & kDeleted) != 0)
        status = target->erase(true);
    const Tarn::ErrorStatus closed = target->close();
    return status != Tarn::eOk ? status : closed;
}

// In a drawing whose plot styles are named, a layer of an old file takes the default plot style.
Tarn::ErrorStatus giveNamedPlotStyle(KoDbDatabase& database, KoDbObjectId layerId)
{
    KoDbDictionaryWithDefault* styles = nullptr;
    if (database.getPlotStyleNameDictionary(styles, KoDb::kForRead) != Tarn::eOk || !styles)
        return Tarn::eOk;
    // The id is copied out before the dictionary is closed. With no dictionary or no default style
    // the layer stays as it is, and that counts as success.
    const KoDbObjectId style = styles->defaultId();
    (void)styles->close();
    if (style.isNull())
        return Tarn::eOk;
    // The layer is opened for writing here, so the caller must not be holding it open.
    KoDbObjectPointer<KoDbLayerTableRecord> layer(layerId, KoDb::kForWrite);
    if (layer.status() != Tarn::eOk)
        return layer.status();
    return layer->setPlotStyleName(style);
}

// An empty slot at the index when the registered applications hold a record there.
Tarn::ErrorStatus makeRoomForApplication(KoDbDatabase& database, std::int32_t index)
{
    KoDbObjectPointer<KoDbSymbolTable> table(database.regAppTableId(), KoDb::kForWrite);
    if (table.status() != Tarn::eOk)
        return table.status();
    KoDbImpSymbolTable* imp = table->tableImp();
    if (imp->idAt(index).isNull())
        return Tarn::eOk;
    // Afterwards the place is empty and putsm can fill it without overwriting the application that
    // stood there.
    return imp->insertEmptyAt(index);
}

// Stores a decoded record by its kind. Blocks and dimension styles have functions of their own;
// the others go through putsm by way of their common header. adjustFlags must have run before,
// since flags and name are taken as final. Whatever needs the new id, such as comments, links and
// plot styles, follows after putsm.
Tarn::ErrorStatus setupRecord(R12ReadContext& context, const old_smdsc& table, DecodedRecord& record,
                              std::int32_t index)
{
    if (table.type == 1)
        return storeBlock(context, record);
    if (table.type == 10)
        return storeDimStyle(context, record, index);
    s_hdr plain;
    s_hdr* legacy = table.type == 9 ? &plain : legacyPartOf(record, table.type);
    if (!legacy)
        return Tarn::eInvalidInput;
    legacy->flags = record.flags;
    const std::u16string name = record.name;
    legacy->name = const_cast<char16_t*>(name.c_str());
    if (table.type == 11) {
        // The link to the previous record is made once every record is there.
        record.vx.previousIndex = 0;
        record.vx.viewport = KoDbObjectId::kNull;
    }
    // With three linetypes stored, index 2 is kept and index 3 becomes 0. The values 32766 and
    // 32767 are exempt and reach putsm unchanged.
    if (table.type == 2) {
        // A linetype index that names no linetype of the table stands for the first.
        if (smct(context.database, kSmioLinetype) <= record.layer.linetypeIndex &&
            record.layer.linetypeIndex != 32767 && record.layer.linetypeIndex != 32766)
            record.layer.linetypeIndex = 0;
    }
    // With applications A and B at 0 and 1, the file's record 1 takes place 1 and B moves to 2.
    // Index 0 is exempt, so putsm gets the first place as it stands.
    if (table.type == 9 && index >= 1) {
        // The applications that every drawing registers hold the first places already: one of the file's takes
        // its own place, and those from there on move up.
        if (const Tarn::ErrorStatus opened = makeRoomForApplication(*context.database, index); opened != Tarn::eOk)
            return opened;
    }
    KoDbObjectId id;
    Tarn::ErrorStatus status = putsm(context.database, kindOf(table.type), index, legacy, id);
    legacy->name = nullptr;
    // The comments are set on the stored object, as the linetype part has no field filled with
    // them. If it cannot be opened, the record still counts as stored.
    if (status == Tarn::eOk && table.type == 5 && !record.description.empty()) {
        KoDbObjectPointer<KoDbLinetypeTableRecord> stored(id, KoDb::kForWrite, true);
        if (stored.status() == Tarn::eOk)
            (void)stored->setComments(record.description.c_str());
    }
    if (status == Tarn::eOk && table.type == 11)
        context.vxLinks.emplace_back(id, record.vxViewportIndex);
    // Deleted layers are passed over. A header value of 0 is the mode with named plot styles.
    if (status == Tarn::eOk && table.type == 2 && (record.flags & kDeleted) == 0 &&
        headerOf(context.database).value(kodb::HeaderKey::kPstylemode).integer == 0)
        status = giveNamedPlotStyle(*context.database, id);
    return status;
}

// Brings flags and name into agreement between decoding and storing. The order matters: the
// linetype rule may clear the deleted bit or change the dependent bit, and the tests further down
// act on the outcome.
void adjustFlags(const R12ReadContext& context, const old_smdsc& table, DecodedRecord& record)
{
    if (table.type == 5) {
        const bool retain = headerOf(context.database).value(kodb::HeaderKey::kVisretain).integer != 0;
        const bool bar = record.name.find(u'|') != std::u16string::npos;
        // A name with a bar comes from another drawing. If such linetypes are to be retained, a
        // deleted one is revived: flags 0x80 become 0x10, and the record escapes the renaming
        // below.
        if (retain && bar) {
            record.flags &= ~kDeleted;
            record.flags |= kDependent;
        } else if ((record.flags & kDependent) != 0 && !bar) {
            // Without a bar the name cannot belong to another drawing, so the dependent bit is
            // dropped.
            record.flags &= ~kDependent;
        }
    }
    if (table.type == 9)
        record.flags &= ~kDependent;
    if ((record.flags & kDeleted) != 0 && table.type != 1) {
        // A deleted record keeps its place under a name nobody else uses.
        char16_t* unique = nullptr;
        r12misc::osmio_symtuname(unique);
        record.name = unique ? unique : u"";
        delete[] unique;
    }
    if ((record.flags & kDependent) != 0) {
        // A dependent record starts out unresolved, so 0x30 becomes 0x10.
        record.flags &= ~kResolved;
        record.usedCount = 65535;
    }
}

const char16_t* displayName(std::int16_t type)
{
    switch (type) {
    case 1: return u"BLOCK";
    case 2: return u"LAYER";
    case 3: return u"STYLE";
    case 5: return u"LTYPE";
    case 6: return u"VIEW";
    case 7: return u"UCS";
    case 8: return u"VPORT";
    case 9: return u"APPID";
    case 10: return u"DIMSTYLE";
    default: return u"VX";
    }
}

} // namespace

// Takes one table from the file into the database. Each record is checked, then decoded or
// replaced, adjusted and stored, in the order of its index. An error ends the run at once, and
// records stored before it stay in the database. The table's extent is computed in 64 bits:
// address 1000 with 10 records of 41 bytes must fit in 1410 bytes.
Tarn::ErrorStatus readR12Table(R12ReadContext& context, const old_smdsc& table)
{
    if (table.count == 0)
        return Tarn::eOk;
    // A table that claims more than the file holds is damaged.
    if (std::uint64_t(table.address) + std::uint64_t(table.count) * table.recordSize > context.fileSize ||
        table.recordSize == 0)
        return context.recover ? Tarn::eOk : Tarn::eZsfNeedsRecovery;
    const KoDbHeader& header = headerOf(context.database);
    std::int32_t bad = 0;
    for (std::int32_t i = 0; i < table.count; ++i) {
        // A new record for each turn, so that no field left over from the last one is stored with
        // this one.
        DecodedRecord record;
        if (!recordHoldsTogether(context, table, i)) {
            ++bad;
            if (!context.recover)
                return Tarn::eZsfNeedsRecovery;
            defaultst(record, i, header, table.type);
            kodb::printMessage(kodb::msg::r12TableRecordReplaced, i, record.name.c_str());
        } else if (const Tarn::ErrorStatus read = old_getsm(context, table, i, record); read != Tarn::eOk) {
            // A record that passed the check but cannot be decoded is not replaced, not even in
            // recovery.
            return read;
        }
        adjustFlags(context, table, record);
        if (const Tarn::ErrorStatus stored = setupRecord(context, table, record, i); stored != Tarn::eOk)
            return stored;
    }
    if (bad > 0)
        kodb::printMessage(kodb::msg::r12TableBadRecords, bad, displayName(table.type));
    return Tarn::eOk;
}

} // namespace kodb::release12
