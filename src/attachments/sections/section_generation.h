#pragma once

#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <cstdint>

class KoDbEntity;
class KoDbRegion;
class KoDbSection;
class KoDbSectionSettings;
class KoGePlane;

namespace kodb::section {

/// The fill hatch of a cut face, from the fill settings of the current type (of the live type when forceLive is
/// set), in the given plane or the region's own. Nothing when the fill's hatch is not visible; eInvalidInput for
/// a face without loops, eHatchTooDense past 1,000,000 estimated lines.
Tarn::ErrorStatus makeSectionFillHatch(const KoDbRegion& region, const KoDbSectionSettings& settings,
                                       const KoGePlane* plane, bool forceLive, KoArray<KoDbEntity*>& fill);
/// Gives the entities the properties of a geometry kind of the section's current type (2D or 3D, else
/// eInvalidInput); a file destination keeps their layer and linetype.
Tarn::ErrorStatus applySectionSettings(KoArray<KoDbEntity*>& entities, const KoDbSection* section,
                                       std::int32_t geometry);

} // namespace kodb::section
