#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/array.h>
#include <kodb/foundation/basics/error_status.h>

#include <memory>
#include <vector>

class KoDbAnnotationScale;
class KoDbDatabase;

namespace kodb {

/// What giving the objects of an external reference a scale changed, for taking it back: the reference's own copy
/// of the scale and the objects that took it.
struct XrefScaling
{
    XrefScaling();
    XrefScaling(XrefScaling&&) noexcept;
    XrefScaling& operator=(XrefScaling&&) noexcept;
    ~XrefScaling();

    std::unique_ptr<KoDbAnnotationScale> scale;
    std::vector<KoDbObjectId> objects;
    /// Whether the reference's copy of the scale was made for this and joined its scale list here.
    bool madeScale = false;
};

/// Gives the listed objects of the external reference's database the reference's copy of the scale, noting in
/// `done` those that took it. A shortage of one object takes the scale back from the others and answers
/// eOutOfMemory; a throw goes on the same way.
Tarn::ErrorStatus scaleXrefObjects(KoDbDatabase* xrefDatabase, const KoArray<KoDbObjectId>& ids,
                                   const KoDbAnnotationScale* scale, XrefScaling& done);
/// Takes the reference's scale back from the objects that took it, and erases the reference's copy of the scale
/// when it was made for them.
void takeBackXrefScaling(const XrefScaling& done);

} // namespace kodb
