// Feeds bytes to the reader of embedded entities, the private curves and regions that history nodes and surfaces
// file inside their own data. The first byte picks the drawing-format version (bits 0 to 2), whether the slot
// already holds a line (bit 6) and the form (bit 7: exchange). In the binary form the rest is the record. In the
// exchange form the rest is the type code (four bytes, low first) and then groups, each a selector byte: 0 the
// bit-count group 90 with four bytes, 1 a binary chunk of group 310 with a length byte and that many bytes, 2 a
// text group 1 with a length byte and that many characters, 3 a group 70 with two bytes. An entity that reads is
// measured and written back, and goes.

#include <kodb/database/entities/entity.h>
#include <kodb/database/entities/extents.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/modeler_base/modeler.h>

#include "database/filers/binary/memory_filer.h"
#include "database/filers/exchange/bag_out_filer.h"
#include "database/filers/exchange/ztx_in_filer.h"
#include "fuzz_files.h"
#include "solids/modeler/embedded_entities.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsf2007,
                                          KoDb::kZsf2010};

constexpr std::int16_t kTypeGroup = 92;
constexpr std::int16_t kChunkGroup = 310;
constexpr std::int16_t kBitCountGroup = 90;

// Takes bytes from the front of the input; what is not there reads as zero.
class Bytes
{
public:
    Bytes(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
    bool done() const { return mAt >= mSize; }
    std::uint8_t next() { return mAt < mSize ? mData[mAt++] : 0; }
    std::uint32_t word()
    {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<std::uint32_t>(next()) << shift;
        return value;
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
};

// What an owner does with an entity it read: its extents, and the entity written back.
void use(const KoDbEntity& entity, KoDb::KoDbZsfVersion version)
{
    KoDbExtents extents;
    (void)entity.getGeomExtents(extents);
    KoDbMemoryZsfFiler out;
    out.setVersion(version, KoDb::kMReleaseCurrent);
    (void)writeEmbeddedEntity(&entity, &out);
    BagOutFiler text;
    text.setZsfVersion(version, KoDb::kMReleaseCurrent);
    (void)writeEmbeddedEntity(&entity, &text, kTypeGroup, kChunkGroup, kBitCountGroup);
    if (resbuf* chain = text.getResBufChain())
        (void)koutRelRb(chain);
}

Tarn::ErrorStatus readExchange(Bytes& bytes, KoDb::KoDbZsfVersion version, KoDbEntity*& slot)
{
    const std::uint32_t typeCode = bytes.word();
    BagOutFiler groups;
    groups.setZsfVersion(version, KoDb::kMReleaseCurrent);
    while (!bytes.done()) {
        switch (bytes.next() % 4) {
        case 0: (void)groups.writeInt32(kBitCountGroup, static_cast<std::int32_t>(bytes.word())); break;
        case 1: {
            std::string chunk(std::min<std::uint8_t>(bytes.next(), 127), '\0');
            for (char& c : chunk)
                c = static_cast<char>(bytes.next());
            kds_binary binary{};
            binary.clen = static_cast<std::int16_t>(chunk.size());
            binary.buf = chunk.data();
            (void)groups.writeBChunk(kChunkGroup, binary);
            break;
        }
        case 2: {
            std::u16string line(bytes.next(), u' ');
            for (char16_t& c : line)
                c = static_cast<char16_t>(std::max<std::uint8_t>(bytes.next(), 1));
            (void)groups.writeString(1, line.c_str());
            break;
        }
        default: {
            const std::uint32_t low = bytes.next();
            (void)groups.writeInt16(70, static_cast<std::int16_t>(low | static_cast<std::uint32_t>(bytes.next()) << 8));
            break;
        }
        }
    }
    resbuf* chain = groups.getResBufChain();
    BagInFiler in(chain, nullptr);
    in.setZsfVersion(version, KoDb::kMReleaseCurrent);
    const Tarn::ErrorStatus status = readEmbeddedEntity(slot, &in, typeCode, kChunkGroup, kBitCountGroup);
    if (chain)
        (void)koutRelRb(chain);
    return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    static const bool started = kodbModelerStart() > 0;
    (void)started; // without the modeler the bodies' road is refused, which is worth running too
    if (size < 1)
        return 0;
    const std::uint8_t form = data[0];
    const KoDb::KoDbZsfVersion version = kVersions[(form & 0x07) % std::size(kVersions)];
    KoDbEntity* slot = (form & 0x40) ? new KoDbLine(KoGePoint3d(0, 0, 0), KoGePoint3d(1, 2, 3)) : nullptr;
    Bytes bytes(data + 1, size - 1);
    Tarn::ErrorStatus status = Tarn::eOk;
    if (form & 0x80) {
        status = readExchange(bytes, version, slot);
    } else {
        KoDbMemoryZsfFiler filer;
        filer.setVersion(version, KoDb::kMReleaseCurrent);
        filer.setAllowNoDatabase(true);
        (void)filer.writeBytes(data + 1, static_cast<std::uint32_t>(size - 1));
        (void)filer.seek(0, 0);
        status = readEmbeddedEntity(slot, &filer);
    }
    if (status == Tarn::eOk && slot)
        use(*slot, version);
    delete slot;
    return 0;
}
