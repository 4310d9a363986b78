// The reader of drawings of release 12 and older: the header, the default drawing around it, the tables, the
// block definitions and the entities of both spaces, in that order.

#include "formats/release12/release12_reader.h"

#include "formats/release12/append_streams.h"
#include "formats/release12/messages.h"
#include "formats/release12/read_context.h"
#include "formats/release12/release12_file.h"

#include "database/core/database_imp.h"
#include "entities/polylines/old_style/legacy_slots.h"
#include "entities/viewports/viewport_imp.h"
#include "runtime/host/fatal.h"
#include "symbols/tables/symbol_table_imp.h"

#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/entities/entity.h>
#include <kodb/database/header/header.h>
#include <kodb/database/legacy/legacy_entities.h>
#include <kodb/database/legacy/legacy_record.h>
#include <kodb/database/legacy/old_records.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/entities/viewports/viewport.h>
#include <kodb/formats/zsf/read.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/storage/files/afile.h>
#include <kodb/symbols/views/viewport_table.h>
#include <kodb/symbols/views/vx_table.h>
#include <kodb/text/entities/text.h>

#include <memory>

namespace kodb::release12 {

// Turns an old drawing into a database. readR12Drawing sets up one R12ReadContext, which the
// reading steps share, and runs them in a fixed order: the tables fill the default drawing, and
// blocks and entities come after the tables because their records name table entries by index.
// Blocks and entities go the same way: readNextEntity decodes a record, checkRecord corrects or
// refuses it, newKoDbEntityFromErstruc makes the entity and an append stream puts it into its
// block. A normal read gives up on damage; a recovering read counts it, searches for the next
// record with recovent and answers eFixedAllErrors.
R12ReadContext::R12ReadContext()
{
    // Only the type and the two sizes are preset; the record count and the address stay 0 until
    // the file's own values are known.
    for (int slot = 0; slot < kTableSlots; ++slot) {
        tables[static_cast<std::size_t>(slot)].type = tableDefaults(slot).type;
        tables[static_cast<std::size_t>(slot)].recordSize = tableDefaults(slot).recordSize;
        tables[static_cast<std::size_t>(slot)].bufferSize = tableDefaults(slot).bufferSize;
    }
}

// Defined here and not in the header because the viewport record is only declared there, and
// destroying its unique_ptr needs the complete class.
R12ReadContext::~R12ReadContext() = default;

namespace {

// The mode of the read picks the kind of stream. Each block gets a stream of its own, and the
// entities section gets one for each space.
std::unique_ptr<AppendR12StreamBase> makeStream(R12ReadContext& context)
{
    if (context.recover)
        return std::make_unique<AppendR12StreamRecovery>(context);
    return std::make_unique<AppendR12StreamNormal>(context);
}

std::u16string trimmed(std::u16string text)
{
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\n' || text.back() == u'\t'))
        text.pop_back();
    return text;
}

// What a normal read answers for an entity that its record cannot make: a record that names what the file does not
// hold (an insert's block index past the blocks) is damage that a recovering read skips.
Tarn::ErrorStatus normalReadRefusal(Tarn::ErrorStatus made)
{
    // An example: eInvalidIndex becomes eZsfNeedsRecovery, while any other failure passes through
    // unchanged.
    return made == Tarn::eInvalidIndex ? Tarn::eZsfNeedsRecovery : made;
}

// The checks of an entity's record before it becomes an entity. False when the record is to be skipped.
bool checkRecord(R12ReadContext& context, erstruc& record, bool inBlock, bool inDimensionBlock, bool& polylineOpen,
                 bool& polyline2d, std::int32_t& vertices, Tarn::ErrorStatus& stop)
{
    // A polyline without the 3D bit takes no vertex that says it belongs to a 3D polyline.
    constexpr std::int16_t k3dPolyline = 8;
    constexpr std::int16_t k3dPolylineVertex = 32;
    // A dimension inside a block definition has no block of its own to draw.
    constexpr std::int16_t kDimensionOwnBlock = 32;
    constexpr int kDimensionFlags = 14;
    using kodb::polylines::legacy::kPolyFlags;
    using kodb::polylines::legacy::kVertexFlags;
    // The sign of the kind plays no part in the checks: 7 and -7 take the same branch.
    const int kind = std::abs(record.kind());
    switch (kind) {
    // A normal read ends at these two kinds through the stop value. A recovering read leaves stop
    // at eOk, which tells the caller to drop this one record and go on.
    case 5:
    case 6:
        if (!context.recover) {
            stop = Tarn::eRepeatEntity;
            return false;
        }
        kodb::printMessage(kind == 5 ? kodb::msg::r12RepeatSkipped : kodb::msg::r12EndRepeatSkipped);
        return false;
    case kTextKind:
        // Texts are rewritten only inside the blocks that dimensions draw into; other texts keep
        // their codes. A missing string is treated as empty, and the record is set again only when
        // something changed.
        if (inDimensionBlock && context.version < 14) {
            std::u16string text = *record.erString(0) ? *record.erString(0) : u"";
            if (rewriteOldControlCodes(text))
                record.setString(0, text.c_str());
        }
        return true;
    case kInsertKind:
        // A zero in any of these three factors becomes 1.0 before the insert is made; other
        // values, negative ones included, stay.
        for (int slot : {9, 10, 13})
            if (*record.erReal(slot) == 0.0)
                *record.erReal(slot) = 1.0;
        return true;
    case kSequenceEndKind:
        // The vertex count matters only while a polyline is open, so a sequence end that closes
        // something else passes. A recovering read lets the empty polyline through as well.
        if (polylineOpen && vertices == 0 && !context.recover) {
            kodb::printMessage(kodb::msg::r12PolylineWithoutVertices);
            stop = Tarn::eZsfNeedsRecovery;
            return false;
        }
        polylineOpen = false;
        polyline2d = false;
        return true;
    case kPolylineKind:
        polylineOpen = true;
        // Flags of 9 contain bit 8 and make a 3D polyline; flags of 1 do not, and the vertices
        // that follow then lose their bit 32.
        polyline2d = (*record.erInt(kPolyFlags) & k3dPolyline) == 0;
        vertices = 0;
        return true;
    case kVertexKind:
        ++vertices;
        // Only the one bit is removed: vertex flags of 33 become 1.
        if (polylineOpen && polyline2d)
            *record.erInt(kVertexFlags) = static_cast<std::int16_t>(*record.erInt(kVertexFlags) & ~k3dPolylineVertex);
        return true;
    case kDimensionKind:
        // Flags of 36 become 4 inside a block definition. In the entities section inBlock is false
        // and the bit stays.
        if (inBlock)
            *record.erInt(kDimensionFlags) =
                static_cast<std::int16_t>(*record.erInt(kDimensionFlags) & ~kDimensionOwnBlock);
        // Unlike plain texts, a dimension's own text is rewritten wherever the dimension stands,
        // in a block or in a space.
        if (context.version < 14) {
            std::u16string text = *record.erString(3) ? *record.erString(3) : u"";
            if (rewriteOldControlCodes(text))
                record.setString(3, text.c_str());
        }
        return true;
    default: return true;
    }
}

// The viewport entity header record at a viewport's number (its place in the table), when it can be written.
KoDbObjectId vxRecordOfNumber(KoDbDatabase& database, std::int16_t number)
{
    KoDbObjectPointer<KoDbSymbolTable> vx(KoDbVXTable::tableIdIn(database), KoDb::kForWrite);
    // A negative number is refused before it can reach the table as an index.
    if (vx.status() != Tarn::eOk || number < 0)
        return KoDbObjectId::kNull;
    const KoDbObjectId id = vx->tableImp()->idAt(number);
    // Opening the record for write is a trial: an id is given only if that succeeds. The pointer
    // closes the record on return, so the caller can open it again to link the viewport.
    KoDbObjectPointer<KoDbVXTableRecord> header(id, KoDb::kForWrite);
    return header.status() == Tarn::eOk ? id : KoDbObjectId::kNull;
}

// Reads one block definition from its BLOCK record to its ENDBLK record.
Tarn::ErrorStatus readOneBlock(R12ReadContext& context, KoDbObjectId blockId, std::int64_t address,
                               const std::u16string& name, std::int32_t& errors, bool& illegal)
{
    // The stream collects the entities for this block alone. Every way out of the loop below leads
    // to its end call, which finishes the block.
    std::unique_ptr<AppendR12StreamBase> stream = makeStream(context);
    (void)stream->begin(blockId, true);
    const std::uint32_t base = context.sections.blocksStart;
    const std::uint32_t size = context.sections.blocksSize;
    const std::uint32_t sectionEnd = base + size;
    std::int32_t blockErrors = 0;
    // The address counts from the start of the blocks section: with a base of 5000 and an address
    // of 120 the block begins at 5120. After a failed seek a normal read skips the loop, and the
    // test for a begun and ended block at the bottom supplies the failure.
    if (!context.stream->seek(std::int64_t(base) + address, 0)) {
        kodb::printMessage(kodb::msg::r12BlockSeekFailed);
        ++blockErrors;
    }
    const bool dimensionBlock = isDimensionBlockName(name.c_str());
    context.jumpsTaken.clear();
    // A bound on the passes, so that jumps or repeated searches cannot keep the loop going for
    // ever. A section of 1000 bytes allows 101 passes, and here unreadable records use them up
    // too.
    std::int64_t limit = size / 10 + 1;
    Tarn::ErrorStatus status = Tarn::eOk;
    // checkRecord keeps its place in a polyline in these three from one record to the next, so
    // they have to outlive a single pass.
    bool polylineOpen = false;
    bool polyline2d = false;
    std::int32_t vertices = 0;
    bool first = true;
    // In a normal read one counted error ends the loop; a recovering read leaves only through the
    // breaks.
    while (blockErrors == 0 || context.recover) {
        // A position exactly at the section's end is still tried; only one beyond it stops the
        // block.
        if (static_cast<std::uint32_t>(context.stream->tell()) > sectionEnd || limit-- <= 0) {
            ++blockErrors;
            break;
        }
        if (context.meter)
            context.meter->meterProgress();
        // The start of the record is kept because both repairs below resume from it, not from
        // where the failed read left the stream.
        const std::int32_t at = context.stream->tell();
        erstruc record;
        std::u16string message;
        context.flags.readFailed = false;
        // Any nonzero answer is a failure here, even a plain end of section, since a whole block
        // leaves the loop at its ENDBLK record first.
        if (readNextEntity(context, record, message, false) != 0) {
            if (!context.recover) {
                status = Tarn::eZsfNotRecoverable;
                break;
            }
            kodb::printMessage(kodb::msg::r12BlockRecordUnreadable, trimmed(message).c_str());
            ++blockErrors;
            std::int64_t found = 0;
            // The search begins one byte on, or it could find the same bad record again. If the
            // record at 5000 fails and the next one is found at 5060, 60 bytes are reported as
            // skipped.
            if (r12misc::recovent(context.stream, at + 1, sectionEnd, found) != 0) {
                kodb::printMessage(kodb::msg::r12BlockBytesGivenUp, static_cast<std::int32_t>(sectionEnd - at));
                break;
            }
            kodb::printMessage(kodb::msg::r12BlockBytesSkipped, static_cast<std::int32_t>(found - at));
            (void)context.stream->seek(found, 0);
            continue;
        }
        const int kind = std::abs(record.kind());
        // A normal read wants the BLOCK record first and no second one after it, which would mean
        // that the reading has run into another block. A recovering read accepts either order.
        if (!context.recover && ((first && kind != kBlockKind) || (!first && kind == kBlockKind))) {
            kodb::printMessage(first ? kodb::msg::r12BlockNotBegun : kodb::msg::r12BlockBegunTwice);
            ++blockErrors;
            status = Tarn::eZsfNotRecoverable;
            break;
        }
        first = false;
        Tarn::ErrorStatus stop = Tarn::eOk;
        // False has two meanings: with stop at eOk only this record is dropped, otherwise stop
        // ends the block and becomes its status.
        if (!checkRecord(context, record, true, dimensionBlock, polylineOpen, polyline2d, vertices, stop)) {
            if (stop != Tarn::eOk) {
                status = stop;
                break;
            }
            continue;
        }
        KoDbEntity* entity = nullptr;
        const Tarn::ErrorStatus made = KoDbSystemInternals::newKoDbEntityFromErstruc(entity, record);
        if (made != Tarn::eOk) {
            // A recovering read goes back to one byte past the record's start and does not rely on
            // its length; if no record can be read there, the next pass searches with recovent.
            if (!context.recover) {
                status = normalReadRefusal(made);
                break;
            }
            ++blockErrors;
            (void)context.stream->seek(at + 1, 0);
            continue;
        }
        const bool isViewport = kind == kViewportKind;
        // A viewport is left open by the append because convertR12Viewport still works on it; it
        // is closed right after that.
        const Tarn::ErrorStatus appended = stream->append(entity, !isViewport, record);
        if (appended != Tarn::eOk) {
            // An entity without an id was not taken into the database and still belongs to this
            // function. One that has an id belongs to the database and must not be deleted here.
            if (entity->objectId().isNull())
                delete entity;
            status = appended;
            // This flag is never reset, so one illegal entity in any block makes a recovering
            // readR12Blocks answer eFixedAllErrors, even with no error counted.
            illegal = illegal || appended == Tarn::eIllegalEntityType;
            break;
        }
        if (isViewport) {
            const Tarn::ErrorStatus converted = convertR12Viewport(entity);
            if (const Tarn::ErrorStatus closed = entity->close(); closed != Tarn::eOk)
                KODB_FATAL(closed);
            // A recovering read keeps the viewport, counts the failure and goes on with the block.
            if (converted != Tarn::eOk) {
                ++blockErrors;
                if (!context.recover) {
                    status = converted;
                    break;
                }
            }
        }
        if (kind == kEndBlockKind || stream->endedBlock())
            break;
    }
    if (blockErrors > 0 && !name.empty())
        kodb::printMessage(kodb::msg::r12BlockErrors, blockErrors, name.c_str());
    // The stream is ended after a failure too, but the earlier failure is the one that is
    // answered.
    const Tarn::ErrorStatus ended = stream->end();
    if (status == Tarn::eOk)
        status = ended;
    // Catches the exits that set no status, such as a failed seek, a used-up limit or a position
    // past the section: a normal read accepts a block only when both its BLOCK and ENDBLK records
    // were seen.
    if (!context.recover && status == Tarn::eOk && !(stream->begunBlock() && stream->endedBlock())) {
        ++blockErrors;
        status = Tarn::eZsfNotRecoverable;
    }
    errors += blockErrors;
    return status;
}

// A block of whose entities the file keeps none gets a name that says so and one empty text.
Tarn::ErrorStatus addR12PlaceholderText(KoDbBlockTableRecord* block)
{
    // The text belongs to this function until the append succeeds, so the failing paths delete it
    // and the good one only closes it.
    auto* text = new KoDbText;
    const char16_t* name = nullptr;
    Tarn::ErrorStatus status = block->getName(name);
    if (status != Tarn::eOk) {
        delete text;
        return status;
    }
    // The new name is built from the old one before setName runs. Its result is ignored: a block
    // that cannot be renamed still gets its text.
    const std::u16string renamed = kodb::formatMessage(kodb::msg::r12BlockWithoutEntities, name);
    (void)block->setName(renamed.c_str());
    status = block->appendKoDbEntity(text);
    if (status == Tarn::eOk)
        return text->close();
    delete text;
    return status;
}

} // namespace

// Reads the blocks in the order of blockAddresses and answers the first failure. The error total
// is added to fixedCount in either mode, but only a recovering read turns errors into
// eFixedAllErrors, which then replaces that first failure.
Tarn::ErrorStatus readR12Blocks(R12ReadContext& context, std::int32_t& fixedCount)
{
    Tarn::ErrorStatus result = Tarn::eOk;
    std::int32_t errors = 0;
    bool illegal = false;
    for (const auto& [blockId, address] : context.blockAddresses) {
        std::u16string name;
        {
            // The inner scope closes the block record before readOneBlock starts a stream on the
            // same id.
            KoDbObjectPointer<KoDbBlockTableRecord> block(blockId, KoDb::kForWrite);
            if (block.status() != Tarn::eOk)
                continue;
            const char16_t* text = nullptr;
            if (block->getName(text) == Tarn::eOk && text)
                name = text;
            // With a section of 4000 bytes the addresses 0 to 3999 are read; -1, which stands for
            // none, and 4000 lead to the placeholder.
            if (address < 0 || address >= context.sections.blocksSize) {
                const Tarn::ErrorStatus placed = addR12PlaceholderText(block.object());
                if (placed != Tarn::eOk && result == Tarn::eOk)
                    result = placed;
                continue;
            }
        }
        const Tarn::ErrorStatus status = readOneBlock(context, blockId, address, name, errors, illegal);
        if (status != Tarn::eOk) {
            if (result == Tarn::eOk)
                result = status;
            // Later blocks are still read in a recovering read, since each has its own address and
            // does not depend on the one that failed.
            if (!context.recover)
                break;
        }
    }
    fixedCount += errors;
    if (context.recover && (errors > 0 || illegal))
        return Tarn::eFixedAllErrors;
    return result;
}

Tarn::ErrorStatus readR12Entities(R12ReadContext& context, std::int32_t& fixedCount)
{
    KoDbDatabase& database = *context.database;
    KoDbObjectId model;
    KoDbObjectId paper;
    {
        // The scope closes the block table before the streams begin to add entities.
        KoDbObjectPointer<KoDbBlockTable> table(database.blockTableId(), KoDb::kForRead);
        if (table.status() != Tarn::eOk)
            return table.status();
        if (const Tarn::ErrorStatus s = table->getAt(u"*Paper_Space", paper); s != Tarn::eOk)
            return s;
        if (const Tarn::ErrorStatus s = table->getAt(u"*Model_Space", model); s != Tarn::eOk)
            return s;
    }
    // Records of both spaces stand mixed in one section, so both streams are open for the whole
    // loop and each record is sent to one of them.
    std::unique_ptr<AppendR12StreamBase> modelStream = makeStream(context);
    std::unique_ptr<AppendR12StreamBase> paperStream = makeStream(context);
    AFILE* file = context.stream;
    const SectionValues& s = context.sections;
    if (!file->seek(s.entitiesStart, 0)) {
        kodb::printMessage(kodb::msg::r12EntitiesSeekFailed);
        return Tarn::eOk;
    }
    // The sum is made in 64 bits because two 32-bit values can overflow. An extra size of 2000 and
    // an end of 8000 allow 1001 records.
    std::int64_t limit = (std::int64_t(s.extraSize) + s.entitiesEnd) / 10 + 1;
    // A failure that ended the blocks is none of this section's.
    context.flags.readFailed = false;
    context.jumpsTaken.clear();
    (void)modelStream->begin(model, false);
    (void)paperStream->begin(paper, false);
    Tarn::ErrorStatus status = Tarn::eOk;
    // Grows only in a recovering read; a normal read leaves the loop before it would count.
    std::int32_t errors = 0;
    std::int64_t skipped = 0;
    bool polylineOpen = false;
    bool polyline2d = false;
    std::int32_t vertices = 0;
    // Points to whichever stream has an owner waiting for its parts, or is null. It owns nothing
    // and is set again after each append.
    AppendR12StreamBase* ownerStream = nullptr;
    erstruc polylineRecord;
    bool has2dPolyline = false;
    double polylineElevation = 0.0;
    for (;;) {
        if (context.meter)
            context.meter->meterProgress();
        const std::int32_t lastGood = file->tell();
        erstruc record;
        std::u16string message;
        const bool ended = readNextEntity(context, record, message, true) != 0;
        // readNextEntity gives 1 for the end and for a failure alike, so the flag decides: without
        // it the section is complete.
        if (ended && !context.flags.readFailed)
            break;
        const int kind = std::abs(record.kind());
        // An ENDBLK record is refused in both modes, a BLOCK record only in a normal read. Setting
        // the flag sends them down the same path as an unreadable record.
        if (!ended && ((kind == kBlockKind && !context.recover) || kind == kEndBlockKind)) {
            message = kodb::formatMessage(kodb::msg::r12EntityOutOfPlace, erKindName(kind));
            context.flags.readFailed = true;
        }
        if (context.flags.readFailed) {
            // Cleared at once, or the next good record would be taken for a failed one.
            context.flags.readFailed = false;
            if (!context.recover) {
                status = Tarn::eZsfNotRecoverable;
                break;
            }
            kodb::printMessage(kodb::msg::r12EntityUnreadable, trimmed(message).c_str());
            ++errors;
            if (file->tell() != lastGood)
                kodb::printMessage(kodb::msg::r12EntityStreamMoved);
            std::int64_t found = 0;
            // As in a block, the search starts one byte past the failed record, here up to the end
            // of the entities section. When nothing is found, the whole rest counts as lost.
            if (r12misc::recovent(file, lastGood + 1, s.entitiesEnd, found) != 0) {
                kodb::printMessage(kodb::msg::r12EntityBytesGivenUp,
                                   static_cast<std::int32_t>(s.entitiesEnd - lastGood));
                skipped += s.entitiesEnd - lastGood;
                break;
            }
            kodb::printMessage(kodb::msg::r12EntityBytesSkipped, static_cast<std::int32_t>(found - lastGood));
            skipped += found - lastGood;
            (void)file->seek(found, 0);
            continue;
        }
        // Only records that were read use up this limit; failed ones have already gone back to the
        // top of the loop.
        if (limit-- <= 0) {
            kodb::printMessage(kodb::msg::r12EntityLimitReached);
            break;
        }
        Tarn::ErrorStatus stop = Tarn::eOk;
        // Both block arguments are false, so dimensions keep their own-block bit and plain texts
        // their old codes.
        if (!checkRecord(context, record, false, false, polylineOpen, polyline2d, vertices, stop)) {
            if (stop != Tarn::eOk) {
                status = stop;
                break;
            }
            continue;
        }
        // The vertices of a 2D polyline lie at its elevation.
        if (kind == kPolylineKind) {
            has2dPolyline = (*record.erInt(12) & (8 | 16 | 64)) == 0;
            polylineElevation = record.elevation;
        } else if (kind == kVertexKind && has2dPolyline && record.elevation == 0.0) {
            // With a polyline at 3.5, a vertex at 0.0 moves to 3.5 while one at 2.0 keeps its own
            // value. Flags with bit 8, 16 or 64 turn this off for the whole polyline.
            record.elevation = polylineElevation;
        }
        // The record's space flag chooses the stream, except for attributes, vertices and sequence
        // ends: these follow their open owner whatever their own flag says, or they would be
        // parted from it.
        AppendR12StreamBase* target = record.inPaperSpace ? paperStream.get() : modelStream.get();
        if ((kind == kAttributeKind || kind == kSequenceEndKind || kind == kVertexKind) && ownerStream)
            target = ownerStream;
        const bool isViewport = kind == kViewportKind;
        // A paper-space viewport's number names its header record; a number that names none becomes 1.
        KoDbObjectId vxRecord;
        // This comes before the entity is made, so that a corrected number is what the entity is
        // built from. A number of 0 is left alone.
        if (isViewport && record.inPaperSpace && *record.erInt(24) != 0) {
            vxRecord = vxRecordOfNumber(database, *record.erInt(24));
            if (vxRecord.isNull())
                *record.erInt(24) = 1;
        }
        KoDbEntity* entity = nullptr;
        const Tarn::ErrorStatus made = KoDbSystemInternals::newKoDbEntityFromErstruc(entity, record);
        if (made != Tarn::eOk) {
            if (!context.recover) {
                status = normalReadRefusal(made);
                break;
            }
            ++errors;
            (void)file->seek(lastGood + 1, 0);
            continue;
        }
        const Tarn::ErrorStatus appended = target->append(entity, !isViewport, record);
        if (appended != Tarn::eOk) {
            if (entity->objectId().isNull())
                delete entity;
            // A failed append ends the section in both modes, unlike a record that makes no
            // entity.
            status = appended;
            break;
        }
        ownerStream = target->hasOpenOwner() ? target : nullptr;
        if (isViewport) {
            const Tarn::ErrorStatus converted = convertR12Viewport(entity);
            // The id is taken while the entity is open, because the pointer must not be used after
            // the close.
            const KoDbObjectId viewportId = entity->objectId();
            if (const Tarn::ErrorStatus closed = entity->close(); closed != Tarn::eOk)
                KODB_FATAL(closed);
            if (converted != Tarn::eOk) {
                status = converted;
                break;
            }
            // The viewport's own header record learns which entity it stands for.
            if (!vxRecord.isNull()) {
                // The header record is opened only now, with the viewport already closed; if it
                // cannot be opened, the viewport just stays unlinked.
                KoDbObjectPointer<KoDbVXTableRecord> header(vxRecord, KoDb::kForWrite);
                if (header.status() == Tarn::eOk)
                    header->setViewportId(viewportId);
            }
        }
    }
    // Both streams are ended before either answer is looked at, so a failure in paper space does
    // not leave model space unfinished. An earlier failure wins over both, and paper space over
    // model space.
    const Tarn::ErrorStatus paperEnded = paperStream->end();
    const Tarn::ErrorStatus modelEnded = modelStream->end();
    if (status == Tarn::eOk)
        status = paperEnded != Tarn::eOk ? paperEnded : modelEnded;
    if (errors > 0) {
        // At least 1, since an empty or reversed section would otherwise divide by zero below. For
        // 250 bytes lost of 5000 the message gives 5 percent.
        const std::int64_t section = std::max<std::int64_t>(1, std::int64_t(s.entitiesEnd) - s.entitiesStart);
        kodb::printMessage(kodb::msg::r12EntityErrors, errors);
        kodb::printMessage(kodb::msg::r12EntityBytesLost, static_cast<std::int32_t>(skipped),
                           static_cast<std::int32_t>(skipped * 100 / section), static_cast<std::int32_t>(section));
        fixedCount += errors;
        if (context.recover)
            return Tarn::eFixedAllErrors;
    }
    return status;
}

void freeEbufBuffer(R12ReadContext& context)
{
    // Swapping with an empty vector releases the memory; clear would keep the capacity.
    std::vector<std::uint8_t>().swap(context.recordBuffer);
}

namespace {

// The host's working drawing is the one being read for the time of the read, so that the records' indexes name
// its tables; the one before comes back afterwards.
struct WorkingDatabase
{
    explicit WorkingDatabase(KoDbDatabase* database)
    {
        host = kodbHostApplicationServices();
        // Without a host there is no working drawing to change, and the destructor then leaves
        // everything as it is.
        if (host) {
            before = host->workingDatabase();
            host->setWorkingDatabase(database);
        }
    }
    ~WorkingDatabase()
    {
        if (host)
            host->setWorkingDatabase(before);
    }
    KoDbHostApplicationServices* host = nullptr;
    KoDbDatabase* before = nullptr;
};

} // namespace

// Answers eOk for a good read and eFixedAllErrors when a recovering read repaired something. A
// failure in the header or the tables ends the read in both modes; one in the blocks or entities
// ends only a normal read.
Tarn::ErrorStatus readR12Drawing(KoDbDatabase* database, kodb::zsf::ZsfFileInt* file, bool recover,
                                 std::int32_t& fixedCount)
{
    // Another kind of file interface or a null file gives null here and is refused, as is an
    // interface whose stream was never opened.
    auto* r12 = dynamic_cast<ZsfFileIntR12*>(file);
    if (!database || !r12 || !r12->stream())
        return Tarn::eInvalidInput;
    R12ReadContext context;
    context.database = database;
    context.stream = r12->stream();
    context.file = r12;
    context.recover = recover;
    context.version = r12->formatCode();
    // A negative size becomes 0; converted directly, it would turn into a huge limit for the
    // position checks.
    context.fileSize = static_cast<std::uint32_t>(std::max(0, context.stream->size()));
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (recover) {
        // A recovering read needs the host's internal services and is refused without them. The
        // transitions of the state machine are likewise set up for this mode alone.
        if (!host || !host->tarnInternalServices())
            return Tarn::eNotSupportedInZsfApi;
        defineEntityTransitions(context.engine);
    }
    std::unique_ptr<KoDbHostApplicationProgressMeter> meter(host ? host->newProgressMeter() : nullptr);
    context.meter = meter.get();
    if (meter) {
        // The record loops move the meter one step a pass, and the limit assumes 40 bytes for
        // each: a file of 4000000 bytes gets 100000 steps.
        meter->setLimit(static_cast<std::int32_t>(context.fileSize / 40));
        const std::u16string name = r12->fileName() ? r12->fileName() : u"";
        // A file name longer than 200 characters is left out of the message instead of being cut.
        const std::u16string shown = name.size() > 200 ? std::u16string() : name;
        meter->start(kodb::formatMessage(kodb::msg::r12Reading, shown.c_str()).c_str());
    }
    // Stops the meter on every return below. It is declared after the meter's owner and so runs
    // before the meter is deleted.
    struct StopMeter
    {
        ~StopMeter()
        {
            if (meter)
                meter->stop();
        }
        KoDbHostApplicationProgressMeter* meter;
    } stopMeter{meter.get()};
    WorkingDatabase working(database);

    R12HeaderReadState state;
    Tarn::ErrorStatus status = readR12Header(context, state);
    if (status != Tarn::eOk)
        return status;
    // A drawing with handles but a null seed starts from 1, since 0 is the null handle.
    if (context.hasHandles && database->handseed().isNull())
        (void)database->setHandseed(KoDbHandle(1));
    // The default drawing and every record of the file take handles from the seed on: a seed so close to the
    // largest handle that they would run out is no drawing's, and no repair makes room above it.
    constexpr std::uint64_t kHandlesNeeded = std::uint64_t{1} << 32;
    // The largest seed accepted is 0xFFFFFFFEFFFFFFFF, which leaves 2^32 handles above it.
    if (database->handseed().value() > ~std::uint64_t{0} - kHandlesNeeded)
        return Tarn::eZsfNotRecoverable;
    // Building the default drawing may change the seed. If it comes back lower, the file's seed is
    // restored, or new objects could take handles that the file's own records use: 0x500 that fell
    // to 0x20 is put back, one that rose to 0x5A0 stays.
    const KoDbHandle seed = database->handseed();
    KoDbImpDatabase* imp = KoDbImpDatabase::of(database);
    // The default drawing comes first; the file's tables then fill its tables at their indexes.
    (void)imp->buildDefaultZsf(false);
    if (database->handseed().value() < seed.value())
        (void)database->setHandseed(seed);
    headerOf(database).storeValue(kodb::HeaderKey::kPstylemode, kodb::HeaderValue::ofInt(1));
    (void)setupPlotStyleForR14AndOlder(database);
    // The tables have to be complete before the header's indexes are turned into ids and before
    // any block or entity is read.
    status = readR12SymbolTables(context);
    if (status != Tarn::eOk)
        return status;
    (void)resolveR12HeaderReferences(state.record);
    // The steps before may have handed the working role on; the records' indexes name this drawing's tables.
    if (host)
        host->setWorkingDatabase(database);
    // Whatever the section readers report, only a repair that recover made reaches the caller; a normal read
    // reports the section reader's failure, since a read that lost blocks or entities is no good read.
    const Tarn::ErrorStatus blocks = readR12Blocks(context, fixedCount);
    if (blocks == Tarn::eFixedAllErrors)
        status = blocks;
    else if (blocks != Tarn::eOk && !recover)
        return blocks;
    // A repair reported by the blocks stays in status even when the entities needed none.
    const Tarn::ErrorStatus entities = readR12Entities(context, fixedCount);
    // The buffer is freed before the entities' answer is tested, so a normal read that returns
    // with a failure gives it back as well.
    freeEbufBuffer(context);
    if (entities == Tarn::eFixedAllErrors)
        status = entities;
    else if (entities != Tarn::eOk && !recover)
        return entities;
    // A layer left on a linetype it cannot use keeps it: the drawing read is good all the same.
    if (status == Tarn::eOk || status == Tarn::eFixedAllErrors)
        (void)finishR12LayersAndLinetypes(*database);
    return status;
}

// The view settings of a viewport of these releases stand in its extended data.
Tarn::ErrorStatus convertR12Viewport(KoDbEntity* entity)
{
    auto* viewport = KoDbViewport::cast(entity);
    // Callers may pass any entity: one that is no viewport has nothing to convert and counts as a
    // success. The static cast below depends on this test.
    if (!viewport)
        return Tarn::eOk;
    return static_cast<KoDbImpViewport*>(viewport->imp())->convertFromViewXData();
}

} // namespace kodb::release12
