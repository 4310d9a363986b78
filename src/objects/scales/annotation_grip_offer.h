// Handing out annotation-scale grips whole or not at all.
#pragma once

#include <kodb/database/entities/grip_data.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/objects/scales/annotation_grips.h>

namespace kodb {

/// Offers the record's grip: true when both lists took it (the grip is the caller's framework's, the record the
/// entity's list's), false when they are as they came and the record is still the caller's.
inline bool offerAnnotationGrip(KoArray<AnnotationGripAppData*>& records, KoArray<KoDbGripData*>& grips,
                                AnnotationGripAppData* record)
{
    const int had = grips.length();
    appendToAnnoArrays(records, grips, record);
    return grips.length() > had;
}

/// Takes back what a query handed out after the lists had the given lengths: its grips and its records deleted.
inline void takeBackAnnotationGrips(KoArray<AnnotationGripAppData*>& records, int recordsBefore,
                                    KoArray<KoDbGripData*>& grips, int gripsBefore)
{
    for (int at = gripsBefore; at < grips.length(); ++at)
        delete grips[at];
    grips.setLogicalLength(gripsBefore);
    for (int at = recordsBefore; at < records.length(); ++at)
        delete records[at];
    records.setLogicalLength(recordsBefore);
}

} // namespace kodb
