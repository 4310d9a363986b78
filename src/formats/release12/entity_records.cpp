// One entity record of a release 12 drawing: read from the file into the reader's buffer, then decoded field by
// field into the legacy entity record that the entity classes fill themselves from.

#include "formats/release12/messages.h"
#include "formats/release12/read_context.h"
#include "formats/release12/release12_file.h"

#include "database/core/database_imp.h"
#include "database/filers/binary/legacy_strings.h"
#include "database/legacy/messages.h"
#include "database/objects/xdata.h"
#include "foundation/basics/little_endian.h"
#include "runtime/host/fatal.h"

#include <kodb/database/core/database.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/objects/legacy_xdata.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/real_checks.h>
#include <kodb/foundation/strings/code_page.h>
#include <kodb/foundation/strings/text_conversion.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/internal_services.h>
#include <kodb/storage/files/afile.h>
#include <kodb/storage/files/checksums.h>

#include <cmath>
#include <cstring>

namespace kodb::release12 {

namespace {

// A jump holds no entity, just the place where reading goes on.
constexpr int kJumpKind = 18;
constexpr int kNewerObjectKind = 26;
// This bit sits in the record's first byte above the seven bits of the kind, while the two flags
// below it belong to the second byte.
constexpr std::uint8_t kErased = 0x80;
constexpr std::uint8_t kEntitiesFollow = 0x80;
constexpr std::uint8_t kExtraFlagsFollow = 0x40;
constexpr std::uint8_t kExtendedDataFollows = 0x02;
// Set in the length word when two more length bytes follow the header.
constexpr std::uint16_t kLengthExtended = 0x8000;
// Kind, flags, two bytes of length, then two of layer index and two of option bits; a jump has its
// target in the last four.
constexpr std::uint32_t kHeaderBytes = 8;
constexpr std::int32_t kMaxExtendedData = 16383;
// From this version on a record ends with a two-byte check.
constexpr std::int32_t kFirstVersionWithCheck = 14;

// The entity flags of a record, and the options of its extra flags byte.
enum EntityFlag : std::uint8_t {
    // These share the header's second byte with the two follow flags above, which take its top
    // bits.
    kHasColor = 0x01,
    kHasLinetype = 0x02,
    kHasElevation = 0x04,
    kHasThickness = 0x08,
    kHasPair = 0x10,
    kHasHandle = 0x20,
};
// The bit for extended data is missing here because esnarf deals with it while reading.
enum ExtraFlag : std::uint8_t {
    kHasSpaceWord = 0x04,
    kInPaperSpace = 0x08,
    kHasLinetypeScale = 0x10,
};

// With verify the bytes also enter the running checksum, so the parts before the check have to be
// read this way for the sum to agree.
bool readPart(AFILE* stream, void* out, std::size_t n, bool verify)
{
    const std::size_t got = verify ? crcreadBytes(stream, out, n) : stream->readBinaryBytes(out, n);
    return got == n;
}

// Sets just the message; whether the whole read has failed is left to the caller.
void shortRead(std::u16string& message, std::uint32_t bytes, std::int32_t position)
{
    message = kodb::formatMessage(kodb::msg::r12RecordShort, position, static_cast<std::int32_t>(bytes));
}

// The entity kind of the record's first byte must be one of the old kinds; the entities-follow flag is settled
// by the kind.
int validchk(R12ReadContext& context, erstruc& record, std::u16string& message, bool inBlock, std::int32_t position)
{
    const int kind = record.kind();
    // The kind has seven bits, so 0 and 27 to 127 are refused here.
    if (kind < 1 || kind > 26) {
        message = kodb::formatMessage(
            kodb::msg::r12RecordKindUnknown,
            kodb::messageText(inBlock ? kodb::msg::r12KindBlockEntity : kodb::msg::r12KindEntity), position, kind);
        context.flags.readFailed = true;
        return -1;
    }
    // Only inserts (and the newer objects) say whether entities follow them; a polyline always has them.
    if (kind == 19)
        record.entitiesFollow = true;
    else if (kind != 14 && kind != kNewerObjectKind)
        record.entitiesFollow = false;
    return 0;
}

} // namespace

// Reads one record from the stream's position and leaves the stream behind it, returning 0, or -1
// on failure. The buffer then holds the header, the length extension and the body; the extra flags
// go to the context, the extended data to the record, and the check is dropped.
int esnarf(R12ReadContext& context, erstruc& record, std::u16string& message)
{
    AFILE* stream = context.stream;
    record.lineWeight = -1;
    record.plotStyleType = 0;
    const std::int32_t start = stream->tell();
    const bool hasCheck = context.version >= kFirstVersionWithCheck;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    // The sum is computed just when the version has a check and the host wants it tested.
    const bool verify = hasCheck && host && host->verifyOldEntityChecksums() != 0;
    if (verify)
        crcinit();
    std::uint8_t head[kHeaderBytes];
    if (!readPart(stream, head, kHeaderBytes, verify)) {
        shortRead(message, kHeaderBytes, start);
        return -1;
    }
    const std::uint16_t lengthWord = kodb::loadLe16(head + 2);
    std::uint16_t extension = 0;
    context.lengthExtended = (lengthWord & kLengthExtended) != 0;
    if (context.lengthExtended) {
        std::uint8_t b[2];
        if (!readPart(stream, b, 2, verify)) {
            shortRead(message, 2, start);
            return -1;
        }
        extension = kodb::loadLe16(b);
    }
    record.setKind(static_cast<std::int16_t>(head[0] & 0x7F));
    record.entitiesFollow = (head[1] & kEntitiesFollow) != 0;
    if (validchk(context, record, message, false, start) != 0)
        return -1;
    const int kind = record.kind();
    // An erased entity is marked by a negative kind. This follows validchk, which accepts positive
    // kinds alone.
    if ((head[0] & kErased) != 0)
        record.setKind(static_cast<std::int16_t>(-kind));
    // The extension holds the bits above the lower fifteen: a length word of 0x8005 with extension
    // 1 gives 5 + 32768 = 32773.
    const std::uint32_t length =
        context.lengthExtended ? (lengthWord & 0x7FFFu) + (std::uint32_t(extension) << 15) : lengthWord;
    record.layerIndex = static_cast<std::int16_t>(kodb::loadLe16(head + 4));
    context.extraFlags = 0;
    // Counts the bytes of the record that are not body. In version 16, a record of 40 bytes with
    // extra flags and 5 bytes of extended data has 8 + 2 + 1 + 2 + 5 = 18, which leaves a body of
    // 22.
    std::uint32_t fixed = kHeaderBytes + (context.lengthExtended ? 2u : 0u) + (hasCheck ? 2u : 0u);
    if (kind != kJumpKind) {
        if ((head[1] & kExtraFlagsFollow) != 0) {
            if (!readPart(stream, &context.extraFlags, 1, verify)) {
                shortRead(message, 1, start);
                return -1;
            }
            ++fixed;
        }
        if ((context.extraFlags & kExtendedDataFollows) != 0) {
            std::uint8_t b[2];
            if (!readPart(stream, b, 2, verify)) {
                shortRead(message, 2, start);
                return -1;
            }
            const auto size = static_cast<std::int16_t>(kodb::loadLe16(b));
            // A size that the record cannot hold is refused before anything is read for it.
            if ((context.flags.reading && (size < 1 || size > kMaxExtendedData)) || size < 0 ||
                fixed + 2u + std::uint32_t(size) > length) {
                context.flags.readFailed = true;
                message = kodb::formatMessage(kodb::msg::r12RecordLengthBad, start, static_cast<std::int32_t>(length));
                return -1;
            }
            fixed += 2u + std::uint32_t(size);
            xd_handle handle;
            xd_open(&handle);
            const Tarn::ErrorStatus read = xd_fromfile(&handle, stream, size, 0, verify, nullptr);
            // The record may still hold the chain of the entity before, which is released before
            // the new one takes its place.
            if (read == Tarn::eOk && handle.data) {
                (void)koutRelRb(record.xdata);
                record.xdata = nullptr;
                (void)handle.data->getRbChain(&record.xdata);
            }
            // Closed before the status is looked at, so that the failing path releases the handle
            // too.
            xd_close(&handle);
            if (read != Tarn::eOk) {
                context.flags.readFailed = true;
                message = kodb::formatMessage(kodb::msg::r12RecordLengthBad, start, static_cast<std::int32_t>(length));
                return -1;
            }
        }
    }
    // The length counts every part of the record: one that leaves no room for its fixed parts, or that runs past
    // the end of the file, is refused before any room is made for it.
    if (length < fixed || std::uint64_t(start) + length > context.fileSize) {
        context.flags.readFailed = true;
        message = kodb::formatMessage(kodb::msg::r12RecordLengthBad, start, static_cast<std::int32_t>(length));
        return -1;
    }
    // The test above makes sure that this difference cannot wrap below zero. A jump has no body,
    // whatever its length says.
    const std::uint32_t body = kind == kJumpKind ? 0 : length - fixed;
    // The header and extension keep their places in the buffer, so the decoder finds the flags at
    // byte 1 and the options at byte 6.
    const std::uint32_t kept = kHeaderBytes + (context.lengthExtended ? 2u : 0u);
    context.recordBuffer.resize(kept + body);
    std::memcpy(context.recordBuffer.data(), head, kHeaderBytes);
    if (context.lengthExtended)
        kodb::storeLe16(context.recordBuffer.data() + kHeaderBytes, extension);
    if (body > 0 && !readPart(stream, context.recordBuffer.data() + kept, body, verify)) {
        if (context.flags.messages)
            shortRead(message, body, start);
        context.flags.readFailed = true;
        return -1;
    }
    if (verify) {
        // The sum is taken before the check itself is read, and the check is read past readPart
        // because it is not part of the sum.
        const std::uint16_t computed = crcend();
        std::uint8_t b[2];
        if (!stream->readAll(b, 2)) {
            shortRead(message, 2, start);
            return -1;
        }
        if (kodb::loadLe16(b) != computed) {
            // When the context neither reads nor wants messages, a mismatch gives -1 without a
            // message and without marking the read as failed.
            if (!context.flags.reading && !context.flags.messages)
                return -1;
            message = kodb::formatMessage(kodb::msg::r12RecordCheckMismatch, start);
            context.flags.readFailed = true;
            return -1;
        }
    } else if (hasCheck && !stream->seek(2, 1)) {
        shortRead(message, 2, start);
        return -1;
    }
    return 0;
}

namespace {

// Walks a record's bytes, refusing every read that would pass its end.
class RecordCursor
{
public:
    // Keeps a reference to the bytes, so the buffer must outlive the cursor and keep its size
    // meanwhile.
    RecordCursor(const std::vector<std::uint8_t>& bytes, std::size_t at) : mBytes(bytes), mAt(at) {}
    bool overrun() const { return mOverrun; }
    bool take(void* out, std::size_t n)
    {
        // A read is done whole or not at all, and after one overrun the later ones fail too. With
        // 10 bytes and the cursor at 8, a read of 8 finds 2 left, so the output is zeroed and the
        // cursor stays. Taking the smaller of position and size keeps the subtraction from
        // wrapping.
        if (mOverrun || n > mBytes.size() - std::min(mAt, mBytes.size())) {
            mOverrun = true;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, mBytes.data() + mAt, n);
        mAt += n;
        return true;
    }
    // This and the readers below give zero after an overrun, so the decoder can read several
    // values and ask overrun() once.
    std::uint8_t byte()
    {
        std::uint8_t b = 0;
        take(&b, 1);
        return b;
    }
    std::int16_t int16()
    {
        std::uint8_t b[2];
        take(b, 2);
        return static_cast<std::int16_t>(kodb::loadLe16(b));
    }
    std::int32_t int32()
    {
        std::uint8_t b[4];
        take(b, 4);
        return static_cast<std::int32_t>(kodb::loadLe32(b));
    }
    double real()
    {
        std::uint8_t b[8];
        take(b, 8);
        // The bits are put together from little-endian bytes first, so the result does not depend
        // on the byte order of the machine.
        const std::uint64_t bits = kodb::loadLe64(b);
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        // A value that is no finite number, or out of any drawing's range, is none a drawing can hold.
        (void)VerifyReal::impCheckScalar(value, nullptr);
        return value;
    }
    const std::uint8_t* here() const { return mBytes.data() + mAt; }

private:
    const std::vector<std::uint8_t>& mBytes;
    std::size_t mAt;
    bool mOverrun = false;
};

// Besides the message, this marks the read as failed and counts the entity in the database, if
// there is one.
void markBad(R12ReadContext& context, std::u16string& message, kodb::MessageId why)
{
    message = kodb::messageText(why);
    context.flags.readFailed = true;
    if (KoDbImpDatabase* imp = KoDbImpDatabase::of(context.database))
        imp->countBadEntity();
}

// The description lists of the oldest files for the kinds whose fields moved later.
constexpr KoDbLegacyField kOldLine[] = {{0, 1, 0, 7239}, {0, 1, 2, 7240}, {0, 0, 0, 0}};
constexpr KoDbLegacyField kOldPoint[] = {{0, 1, 0, 7241}, {0, 0, 0, 0}};
// A row starts with presence, type and slot, and type 0 ends the list. The first row is the
// vertex's point, which the decoder skips when option bit 0x4000 is set.
constexpr KoDbLegacyField kOldVertex[] = {{0, 1, 2, 7241}, {1, 12, 0, 7267}, {1, 12, 2, 7268}, {1, 13, 4, 0},
                                          {1, 7, 13, 0},   {1, 3, 16, 0},    {0, 0, 0, 0}};
constexpr KoDbLegacyField kOld3dLine[] = {{0, 1, 0, 0}, {1, 14, 18, 0}, {0, 1, 2, 0}, {1, 14, 19, 0}, {0, 0, 0, 0}};
constexpr KoDbLegacyField kOldFace[] = {{0, 1, 0, 0},   {1, 14, 18, 0}, {0, 1, 2, 0},   {1, 14, 19, 0}, {0, 1, 4, 0},
                                        {1, 14, 20, 0}, {0, 1, 6, 0},   {1, 14, 21, 0}, {0, 0, 0, 0}};

// Whether the entities read keep their plot style by layer: the host, asked once for the read, has no internal
// services or keeps colour-dependent plot styles.
bool plotStylesByLayer(R12ReadContext& context)
{
    if (!context.plotStylesByLayer) {
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        TarnInternalServices* services = host ? host->tarnInternalServices() : nullptr;
        context.plotStylesByLayer = !services || services->newDrawingsUseColorPlotStyles();
    }
    return *context.plotStylesByLayer;
}

// The plot style of an entity of a drawing whose plot styles are named: by block or by layer as its colour says,
// otherwise the style that the pen table gives its colour, or the drawing's current one.
void setPlotStyleFromColor(R12ReadContext& context, erstruc& record)
{
    // The record then keeps the plot style type 0 that esnarf gave it.
    if (plotStylesByLayer(context))
        return;
    const std::uint16_t color = record.colorIndex;
    // Cleared first, because a colour without a style of its own leaves the id null.
    record.plotStyleId = KoDbObjectId::kNull;
    if (color == 0) {
        record.plotStyleType = KoDb::kPlotStyleNameByBlock;
        return;
    }
    if (color == 256) {
        record.plotStyleType = KoDb::kPlotStyleNameByLayer;
        return;
    }
    KoDbImpDatabase* imp = KoDbImpDatabase::of(context.database);
    const std::vector<KoDbObjectId>* pens = imp ? &imp->plotStyleTranslation() : nullptr;
    if (pens && !pens->empty()) {
        record.plotStyleType = KoDb::kPlotStyleNameById;
        // Colour 1 is the first entry, so in a table of 8 colour 3 takes index 2, while colour 200
        // keeps the null id.
        if (color >= 1 && color <= pens->size())
            record.plotStyleId = (*pens)[color - 1u];
        return;
    }
    if (!context.database)
        return;
    KoDbObjectId current;
    const std::int32_t type = context.database->getCePlotStyleNameId(current);
    // The types in this range say everything by themselves; for another type the current style's
    // id is stored as well.
    if (type >= KoDb::kPlotStyleNameByLayer && type <= KoDb::kPlotStyleNameIsDictDefault) {
        record.plotStyleType = type;
    } else {
        record.plotStyleType = KoDb::kPlotStyleNameById;
        record.plotStyleId = current;
    }
}

} // namespace

// Decodes the record in the context's buffer into the legacy record; false when the entity is bad (the message
// says why).
bool decodeEntityRecord(R12ReadContext& context, erstruc& record, std::u16string& message)
{
    // Erased records are decoded like the others, so the sign is dropped here and stays in the
    // record.
    const int kind = std::abs(record.kind());
    const std::vector<std::uint8_t>& bytes = context.recordBuffer;
    if (kind == kJumpKind) {
        // The target fills the four bytes where other kinds have their layer index and options.
        record.jumpTarget = kodb::loadLe32(bytes.data() + 4);
        return true;
    }
    // The data begins behind the header and its length extension; a newer object keeps two bytes more.
    std::size_t start = kHeaderBytes + (context.lengthExtended ? 2u : 0u) + (kind == kNewerObjectKind ? 2u : 0u);
    // A newer object can be shorter than its start; the cursor then begins at the end, and the
    // first read overruns.
    RecordCursor in(bytes, std::min(start, bytes.size()));
    const std::uint8_t flags = bytes[1];
    const std::uint16_t optional = kodb::loadLe16(bytes.data() + 6);
    const std::int32_t version = context.version;
    const std::uint8_t options = context.extraFlags;
    record.flags = optional;
    // The optional parts lie in the record in the order of the reads below. The cursor just moves
    // forward, so leaving out or swapping one would shift the values after it.
    if (flags & kHasPair) {
        context.pair[0] = in.int16();
        context.pair[1] = in.int16();
    }
    // Without a colour the index is 256, which setPlotStyleFromColor takes as by layer.
    record.setColorIndex(flags & kHasColor ? in.byte() : 256);
    if (flags & kHasLinetype) {
        // Before version 16 the index is one byte, where 7 stays 7 and 255 becomes 32766. A record
        // without an index gets 32767.
        if (version >= 16) {
            record.linetypeIndex = in.int16();
        } else {
            const std::uint8_t index = in.byte();
            record.linetypeIndex = index == 255 ? 32766 : index;
        }
    } else {
        record.linetypeIndex = 32767;
    }
    record.linetypeScale = options & kHasLinetypeScale ? in.real() : 1.0;
    // Cleared when the points of the record were written without their z, so that the point fields
    // below read two numbers instead of three.
    bool pointsHaveZ = true;
    record.elevation = 0.0;
    if (flags & kHasElevation) {
        switch (kind) {
        case 1:
        case 2:
        case 21:
        case 22:
            *record.er3dPoint(2) = 0.0;
            if (kind != 2)
                *record.er3dPoint(5) = 0.0;
            if (kind == 22)
                *record.er3dPoint(8) = *record.er3dPoint(11) = 0.0;
            // For these kinds the flag carries no number from version 12 on; it says that the z
            // values are left out, and they stay at the zeros set above. Older files do store an
            // elevation, which has to be read to keep the cursor in step.
            if (version >= 12)
                pointsHaveZ = false;
            else
                record.elevation = in.real();
            break;
        case 20:
            *record.er3dPoint(5) = 0.0;
            record.elevation = in.real();
            break;
        default: record.elevation = in.real(); break;
        }
    }
    record.thickness = flags & kHasThickness ? in.real() : 0.0;
    // The thickness was still read above, to move past its bytes, and is now dropped.
    if (version < 12 && (kind == 21 || kind == 22)) {
        record.thickness = 0.0;
        record.linetypeIndex = 0;
    }
    std::memset(record.handle, 0, sizeof record.handle);
    if (flags & kHasHandle) {
        const std::uint8_t n = in.byte();
        // More than eight bytes would start the copy in front of the handle.
        if (n > 8) {
            markBad(context, message, kodb::msg::legacyBadHandle);
            return false;
        }
        // Stored at the end of the array behind zeros: the two bytes 01 A3 land in places 6 and 7,
        // the order the append streams expect.
        in.take(record.handle + (8 - n), n);
    }
    record.inPaperSpace = (options & kInPaperSpace) != 0;
    context.spaceWord = options & kHasSpaceWord ? in.int16() : 0;
    // The default direction, which stands unless a field of type 15 replaces it.
    record.extrusion[0] = record.extrusion[1] = 0.0;
    record.extrusion[2] = 1.0;
    // The common data may already pass the record's end, also for a kind that holds no fields of its own.
    if (in.overrun()) {
        markBad(context, message, kodb::msg::legacyBadLength);
        return false;
    }

    // The fields of the kind: the newer lists, or those of the oldest files.
    const KoDbLegacyField* fields = nullptr;
    if (version >= 12) {
        const KoDbLegacyRecordDescription* description = erdef(kind);
        // A kind without a description has no fields to read and still counts as decoded.
        fields = description ? description->fields : nullptr;
    } else {
        switch (kind) {
        case 1:
            fields = kOldLine;
            *record.er3dPoint(2) = *record.er3dPoint(5) = record.elevation;
            // The elevation has moved into the z of the points, so it is cleared and does not
            // count twice.
            record.elevation = 0.0;
            break;
        case 2:
            fields = kOldPoint;
            *record.er3dPoint(2) = record.elevation;
            record.elevation = 0.0;
            break;
        case 20:
            fields = kOldVertex;
            *record.er3dPoint(5) = 0.0;
            *record.erInt(20) = 0;
            break;
        case 21:
            fields = kOld3dLine;
            record.elevation = 0.0;
            break;
        case 22:
            fields = kOldFace;
            record.elevation = 0.0;
            break;
        default: {
            const KoDbLegacyRecordDescription* description = erdef(kind);
            fields = description ? description->fields : nullptr;
            // The points of this kind are stored without z in these files, so four of them take
            // the elevation: slots 14, 17, 20 and 23.
            if (kind == 23)
                for (int p = 4; p <= 7; ++p)
                    *record.er3dPoint(3 * p + 2) = record.elevation;
            break;
        }
        }
    }
    if (fields && kind == 20 && (optional & 0x4000) != 0)
        ++fields;
    // Optional fields use up the option bits from the lowest on, while fields with presence 0 use
    // none. For presences 0, 1, 1 and options 0x0002 the first and third fields are read and the
    // second is absent.
    int nextBit = 0;
    bool noneAfter = false;
    for (const KoDbLegacyField* field = fields; field && field->type != 0; ++field) {
        bool present = field->presence == 0;
        // Presence 8 cuts the list: from this field on nothing is read, and the fields get their
        // defaults.
        if (field->presence == 8)
            noneAfter = true;
        else if (field->presence != 0)
            present = !noneAfter && (optional & (1u << nextBit++)) != 0;
        if (noneAfter)
            present = false;
        const int slot = field->slot;
        // An absent field is still written, with the default of its type, so that no value of an
        // earlier entity stays in the record.
        switch (field->type) {
        case 1:
            *record.erPoint(slot) = present ? in.real() : 0.0;
            *record.erPoint(slot + 1) = present ? in.real() : 0.0;
            break;
        case 2:
        case 3:
        case 10:
        case 14:
        case 17: *record.erReal(slot) = present ? in.real() : 0.0; break;
        // These types default to 1 instead of 0.
        case 6:
        case 9: *record.erReal(slot) = present ? in.real() : 1.0; break;
        case 4: *record.erInt(slot) = present ? in.int16() : 0; break;
        case 18: *record.erInt(slot) = present ? in.int16() : -1; break;
        case 7:
        case 8: *record.erInt(slot) = present ? in.byte() : 0; break;
        case 5: {
            if (!present) {
                record.setString(slot, u"");
                break;
            }
            const std::int16_t length = in.int16();
            // A negative length would become a huge size in the conversion below.
            if (length < 0) {
                markBad(context, message, kodb::msg::legacyBadTextLength);
                return false;
            }
            std::string narrow(static_cast<std::size_t>(length), '\0');
            // This leaves just the switch; the overrun test behind it then refuses the record.
            if (!in.take(narrow.data(), narrow.size()))
                break;
            // One unit longer than the bytes, so that an empty text still has a buffer.
            std::u16string wide(narrow.size() + 1, u'\0');
            const std::uint32_t page = winCodePageFromId(context.codePage);
            std::int32_t units =
                narrow.empty()
                    ? 0
                    : MultiByteVUDToWideChar(page, 0, narrow.data(), static_cast<std::int32_t>(narrow.size()),
                                             wide.data(), static_cast<std::int32_t>(wide.size()));
            // Bytes that the code page cannot take stand for themselves.
            if (units <= 0 && !narrow.empty()) {
                for (std::size_t i = 0; i < narrow.size(); ++i)
                    wide[i] = static_cast<unsigned char>(narrow[i]);
                units = static_cast<std::int32_t>(narrow.size());
            }
            wide.resize(static_cast<std::size_t>(std::max(units, 0)));
            record.setString(slot, wide.c_str());
            break;
        }
        case 11: *record.erLong() = present ? in.int32() : 0; break;
        case 12:
        // An absent value is copied from the slot behind it, so that slot must already hold the
        // default when the field is reached.
        case 13: *record.erFloat(slot) = present ? in.real() : *record.erFloat(slot + 1); break;
        case 15:
            if (present) {
                record.extrusion[0] = in.real();
                record.extrusion[1] = in.real();
                record.extrusion[2] = in.real();
            }
            break;
        case 16:
            if (present) {
                *record.er3dPoint(slot) = in.real();
                *record.er3dPoint(slot + 1) = in.real();
                // Where z is not read it keeps the value set earlier: the zeros of the elevation
                // flag, or the elevation itself for kind 23 of older files.
                if (pointsHaveZ && kind != 20 && !(kind == 23 && version < 12))
                    *record.er3dPoint(slot + 2) = in.real();
            } else {
                *record.er3dPoint(slot) = *record.er3dPoint(slot + 1) = *record.er3dPoint(slot + 2) = 0.0;
            }
            break;
        default: break;
        }
        // Every read is checked against the bytes the record holds, whatever its length.
        if (in.overrun()) {
            markBad(context, message, kodb::msg::legacyBadLength);
            return false;
        }
    }
    // Done after the fields, which needed the old kind; an entity that is not erased goes on as
    // kind 1, while an erased one keeps its negative kind.
    if (kind == 21 && record.kind() > 0)
        record.setKind(1);
    // From 32 on in this slot, the vertex has its elevation as the z of its point, so the value
    // moves there and is cleared.
    if (kind == 20 && *record.erInt(13) >= 32) {
        *record.er3dPoint(5) = record.elevation;
        record.elevation = 0.0;
    }
    if (kind == 7 || kind == 15 || kind == 16) {
        // Splits the old flags over two fields: bits 0x06 stay, bit 0x01 becomes 0x2000 in slot 8,
        // and bits 0xF8 move up by five. An old value of 0x0B leaves 0x02 here and adds 0x2100
        // there.
        const std::int16_t old = *record.erInt(10);
        *record.erInt(10) = static_cast<std::int16_t>(old & 0x06);
        *record.erInt(8) = static_cast<std::int16_t>(*record.erInt(8) | (((old & 0x01) * 0x100 + (old & 0xF8)) * 32));
    }
    // Needs the colour index, so it comes after the common data has been read.
    setPlotStyleFromColor(context, record);
    return true;
}

// Returns 0 with a decoded entity and 1 when there is none. In the entities section, a 1 without
// the failed flag means that the section has ended; the failures in it set the flag.
int readNextEntity(R12ReadContext& context, erstruc& record, std::u16string& message, bool inEntitiesSection)
{
    AFILE* stream = context.stream;
    const std::uint32_t sectionEnd = context.sections.entitiesEnd;
    // A jump taken a second time in one section leads round in a circle, through other records or not.
    for (;;) {
        const auto at = static_cast<std::uint32_t>(stream->tell());
        if (inEntitiesSection && at == sectionEnd)
            return 1;
        if (esnarf(context, record, message) != 0) {
            if (inEntitiesSection)
                context.flags.readFailed = true;
            return 1;
        }
        if (context.flags.readFailed)
            return 1;
        if (!decodeEntityRecord(context, record, message))
            return 1;
        const int kind = record.kind();
        if (std::abs(kind) == kJumpKind) {
            std::uint32_t target = record.jumpTarget;
            if (inEntitiesSection) {
                // In the entities section the top three bits 100 mark an offset into the extra
                // entities: 0x80000100 with an extra start of 0x5000 gives 0x5100. Other targets
                // are taken as positions in the file.
                if ((target & 0xE0000000u) == 0x80000000u)
                    target = (target & 0x1FFFFFFFu) + context.sections.extraStart;
            } else {
                // Outside that section the top three bits are dropped and the rest counts from the
                // start of the blocks, so 0x40000200 with a start of 0x3000 gives 0x3200.
                target = (target & 0x1FFFFFFFu) + context.sections.blocksStart;
            }
            // A jump is remembered by its own position and not by its target, so two jumps may
            // lead to one place. The set is kept in the context and lasts from call to call.
            if (target >= context.fileSize || !context.jumpsTaken.insert(at).second || !stream->seek(target, 0)) {
                message = kodb::formatMessage(kodb::msg::r12JumpLoops, stream->tell());
                context.flags.readFailed = true;
                return 1;
            }
            continue;
        }
        // Erased entities are passed over in the entities section alone; elsewhere the caller gets
        // them with their negative kind.
        if (kind < 0 && inEntitiesSection)
            continue;
        return 0;
    }
}

bool isDimensionBlockName(const char16_t* name)
{
    // The tests stop at the first mismatch, so a name of one character is not read past its
    // terminator.
    return name && name[0] == u'*' && (name[1] == u'D' || name[1] == u'd');
}

// Turns the numeric codes into letters, as in 45%%127, which becomes 45%%d, and tells whether
// anything was changed.
bool rewriteOldControlCodes(std::u16string& text)
{
    bool found = false;
    // The search moves on by one character, so that a third percent sign does not hide a code:
    // %%%127 fails at the first place, matches at the second and becomes %%%d.
    for (std::size_t at = text.find(u"%%"); at != std::u16string::npos; at = text.find(u"%%", at + 1)) {
        const std::u16string_view code = std::u16string_view(text).substr(at + 2, 3);
        // A code cut short by the end of the text is shorter than three characters and matches
        // none of these.
        const char16_t letter = code == u"127" ? u'd' : code == u"128" ? u'p' : code == u"129" ? u'c' : 0;
        if (letter) {
            text.replace(at + 2, 3, 1, letter);
            found = true;
        }
    }
    return found;
}

} // namespace kodb::release12
