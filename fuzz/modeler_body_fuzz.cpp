// Feeds bytes to the reader of stored modeler bodies. The first byte picks the drawing-format version and how the
// rest is taken: with bit 7 after the header of a streamed record, with bit 6 after that of a chunked one, else as
// the whole record. A body that reads is measured, walked and written back, and goes.

#include <kodb/entities/modeler_base/modeler.h>
#include <kodb/foundation/basics/darray.h>

#include "database/filers/binary/memory_filer.h"
#include "entities/modeler_base/modeler_calls.h"
#include "fuzz_files.h"
#include "solids/modeler/stored_bodies.h"

#include <cstdint>
#include <cstdlib>

namespace {

const KoDb::KoDbZsfVersion kVersions[] = {KoDb::kZsfR14, KoDb::kZsf2000, KoDb::kZsf2004, KoDb::kZsf2007,
                                          KoDb::kZsf2010};

// What a caller does with a body it read.
void use(ENTITY* entity)
{
    BODY* body = reinterpret_cast<BODY*>(entity);
    double volume = 0.0;
    KoGePoint3d centroid;
    double moments[3];
    double products[3];
    double principal[3];
    KoGeVector3d axes[3];
    KoGePoint3d box[2];
    (void)kodb::modelerBodyMassProps(body, volume, centroid, moments, products, principal, axes, box);
    double area = 0.0;
    (void)kodb::modelerGetArea(entity, area);
    Darray faces;
    Darray edges;
    (void)kodb::getAllFaces(body, faces, 0);
    (void)kodb::getAllEdges(body, edges, 0);
    KoDbMemoryZsfFiler out;
    out.setVersion(KoDb::kZsf2010, KoDb::kMReleaseCurrent);
    (void)kodbAcisSaveEntityToZsfFiler(&out, entity);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kodbfuzz::setUp())
        std::abort();
    static const bool started = kodbModelerStart() > 0;
    if (!started || size < 1)
        return 0;
    const std::uint8_t form = data[0];
    KoDbMemoryZsfFiler filer;
    filer.setVersion(kVersions[(form & 0x3F) % std::size(kVersions)], KoDb::kMReleaseCurrent);
    if (form & 0xC0) {
        const bool streamed = (form & 0x80) != 0;
        (void)filer.writeBoolean(0);
        (void)filer.writeBoolean(streamed ? 0 : 1);
        (void)filer.writeInt16(streamed ? 2 : 1);
    }
    (void)filer.writeBytes(data + 1, static_cast<std::uint32_t>(size - 1));
    (void)filer.seek(0, 0);
    ENTITY* entity = nullptr;
    if (kodbAcisRestoreEntityFromZsfFiler(&filer, entity) == Tarn::eOk && entity) {
        use(entity);
        (void)kodb::modelerDeleteEntity(entity);
    }
    return 0;
}
