// A lightweight polyline kept whole in recorded graphics.

#include <kodb/foundation/basics/format_versions.h>
#include <kodb/geometry/linear/matrix3d.h>
#include <kodb/graphics/interface/geometry.h>

#include "database/filers/binary/memory_buffer.h"
#include "database/filers/binary/memory_filer.h"
#include "entities/polylines/lightweight/polyline_imp.h"
#include "graphics/recording/polyline_record.h"

namespace kodb {

// Stores a lightweight polyline as a byte array and draws it again from those bytes. Recording
// writes the polyline's fields to a memory filer and copies the result out; replay loads the bytes
// into such a filer, reads the fields into a temporary polyline, transforms it if asked and hands
// it to the geometry. Both sides must set the same filer version, since the reader has to expect
// the layout that was written.
bool recordLightweightPolyline(const KoDbPolyline& polyline, std::vector<std::uint8_t>& bytes)
{
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    if (static_cast<const KoDbImpPolyline*>(polyline.imp())->zsfOutPlineFields(&filer) != Tarn::eOk)
        return false;
    // Whole bytes: the last one is filled up with zero bits, which a reader never reaches.
    if (const int used = static_cast<int>(filer.data().bitEnd() % 8); used != 0)
        filer.data().writeBits(0, 8 - used);
    const std::uint64_t size = filer.data().bitEnd() / 8;
    bytes.assign(static_cast<std::size_t>(size), 0);
    return filer.seek(0, 0) == Tarn::eOk &&
           filer.readBytes(bytes.data(), static_cast<std::uint32_t>(size)) == Tarn::eOk;
}

bool replayLightweightPolyline(const std::uint8_t* bytes, std::size_t size, const KoGeMatrix3d* transform,
                               KoGiWorldGeometry& geometry)
{
    KoDbMemoryZsfFiler filer;
    filer.setAllowNoDatabase(true);
    filer.setVersion(KoDb::kZsfCurrent, KoDb::kMReleaseCurrent);
    // Writing leaves the filer at the end of the data, so it is rewound before the fields are
    // read.
    if (filer.writeBytes(bytes, static_cast<std::uint32_t>(size)) != Tarn::eOk || filer.seek(0, 0) != Tarn::eOk)
        return false;
    KoDbPolyline polyline;
    if (static_cast<KoDbImpPolyline*>(polyline.imp())->zsfInPlineFields(&filer) != Tarn::eOk)
        return false;
    // A null transform draws the polyline as recorded; otherwise only the temporary copy is
    // changed.
    if (transform && polyline.transformBy(*transform) != Tarn::eOk)
        return false;
    (void)geometry.pline(polyline, 0, 0);
    return true;
}

} // namespace kodb
