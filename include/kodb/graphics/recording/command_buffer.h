#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoDbDatabase;
class KoDbEntity;
class KoDbExtents;
class KoDbZsfFiler;
class KoGiWorldDraw;

namespace kodb {
struct CommandBufferData;
}

/// The recorded graphics of one object: a list of records (see record_opcodes.h), each a primitive, a trait or
/// a transform, in the order in which they were drawn. It is how graphics outlive the code that drew them: an
/// object whose class is missing keeps its last graphics in one, files them with itself and draws from them.
///
/// The buffer replays its records into any world draw (drawIt), packs them into the contiguous block that drawing
/// files store (commandBuffer), installs such a block again (setCommandBuffer), and files itself record by record
/// through a binary filer (readFields, writeFields).
///
/// Nothing that reaches the buffer from outside is trusted: every block, record and filed value is checked
/// against the bytes really there (sizes, counts, string ends, face-list indices, block arrays) before it is
/// kept, and what does not fit is refused with a status, leaving the buffer empty.
class KODB_API KoGiCommandBuffer
{
public:
    KoGiCommandBuffer();
    virtual ~KoGiCommandBuffer();
    KoGiCommandBuffer(const KoGiCommandBuffer&) = delete;
    KoGiCommandBuffer& operator=(const KoGiCommandBuffer&) = delete;

    /// Replays every record into the draw: geometry records go to its geometry, trait records to its sub-entity
    /// traits. Records that fail their checks (a negative radius, a NaN coordinate) are not drawn; the replay goes
    /// on. While a trait record has selected a frozen or off layer no primitive is drawn. The replay transform
    /// is applied exactly once to every primitive and written back into the records, and is the identity again
    /// afterwards. Answers false only for a missing draw.
    virtual bool drawIt(KoGiWorldDraw* draw, KoDbDatabase* database);

    /// Turns the records into new entities outside any database, appended to entities in record order (the
    /// caller owns them): circles, arcs, lightweight, 2D and 3D polylines, polygon meshes, one line for each visible
    /// edge of a shell, texts, MText for styled text that reads forwards on one line, construction lines and rays.
    /// Each takes the properties of the entity whose graphics these are, then the traits recorded before it; a
    /// shell's edges keep the layer, colour and linetype of their own. The replay transform is taken into the
    /// records, as a replay does. eInvalidInput, making nothing, without an entity.
    Tarn::ErrorStatus explode(const KoDbEntity* entity, KoArray<KoDbEntity*>& entities);

    /// Widens extents by every recorded primitive. eInvalidExtents when none adds anything, or when the records
    /// hold a construction line or a ray, which no box holds; eInvalidInput without an entity.
    Tarn::ErrorStatus getGeomExtents(const KoDbEntity* entity, KoDbExtents& extents);

    /// Appends a copy of one record (head and payload). eInvalidInput, changing nothing, for a record whose size
    /// is not that given, whose opcode is not 1 to 45 or whose payload does not fit its opcode.
    virtual Tarn::ErrorStatus addRecord(const void* record, std::uint32_t size);

    /// The packed block: total size, record count and the records back to back. Owned by the buffer and valid
    /// until the buffer changes; its size is totalSize(). Null when a record holds ids that cannot be turned back
    /// into table indices; the records are then left as they were.
    virtual const std::uint8_t* commandBuffer(KoDbDatabase* database);

    /// Replaces the records by those of a packed block of size bytes (the block is copied). eOutOfRange, leaving
    /// the buffer empty, when the block's total size or record count does not match what is there, or any record
    /// does not fit.
    virtual Tarn::ErrorStatus setCommandBuffer(const void* block, std::uint32_t size, KoDbDatabase* database);

    /// Reads and writes the buffer through a binary filer: total size and count, then each record's size, opcode
    /// and payload field by field. Reading fails with eOutOfRange for a size, count or opcode that cannot be (the
    /// second-version opcodes 39 to 45 have no filer form) and returns any filer error; the buffer is then empty.
    /// Writing returns the first filer error, and eOutOfRange for a record that has no filer form.
    virtual Tarn::ErrorStatus readFields(KoDbZsfFiler* filer, KoDbDatabase* database);
    virtual Tarn::ErrorStatus writeFields(KoDbZsfFiler* filer, KoDbDatabase* database);

    /// Forgets every record; the buffer is empty (total size 8) with both flags cleared. Answers status.
    virtual Tarn::ErrorStatus reset(Tarn::ErrorStatus status = Tarn::eOk);

    /// Appends an 8-byte record of opcode 21: the recording stands for a bounding box only.
    void recordBoundingBoxSave();
    /// Sets the bounding-box flag when any record has opcode 21.
    void setBoundingBoxSaveFromBuffer();
    bool isBoundingBoxSave() const;

    /// The transform that the next replay applies; the identity after each replay.
    void setTransform(const KoGeMatrix3d& transform);
    const KoGeMatrix3d& transform() const;

    std::uint32_t recordCount() const;
    /// The bytes of the packed block, its 8-byte head included.
    std::uint32_t totalSize() const;
    /// The opcode and the bytes (head included) of record i; null past the last.
    const std::uint8_t* record(std::uint32_t index, std::uint32_t* size = nullptr) const;

private:
    std::unique_ptr<kodb::CommandBufferData> mData;
};

/// A new empty buffer; null when memory runs out. kodbReleaseCmdBuf deletes one (null is accepted).
KODB_API KoGiCommandBuffer* kodbGetCmdBuffer();
KODB_API void kodbReleaseCmdBuf(KoGiCommandBuffer* buffer);
/// Empties a buffer and records an entity's graphics into it for the newest format version. eInvalidInput for a
/// missing buffer or entity, eNoDatabase for an entity outside a database.
KODB_API Tarn::ErrorStatus kodbFillCmdBuffer(KoGiCommandBuffer* buffer, KoDbEntity* entity);
/// Replays a buffer into a world draw; false for a missing buffer or draw.
KODB_API bool kodbDrawCmdBuf(KoGiCommandBuffer* buffer, KoDbDatabase* database, KoGiWorldDraw* draw);
