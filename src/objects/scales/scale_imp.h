#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/scale.h>

#include "database/objects/object_imp.h"
#include "foundation/basics/message.h"

#include <cstdint>
#include <vector>

class KoDbDictionary;

/// The state of a KoDbScale.
class KoDbImpScale : public KoDbImpObject
{
public:
    explicit KoDbImpScale(KoDbScale* owner) : KoDbImpObject(owner) {}

    static KoDbImpScale* of(const KoDbScale* scale) { return static_cast<KoDbImpScale*>(scale->imp()); }

    KoString name;
    double paperUnits = 1.0;
    double drawingUnits = 1.0;
    bool temporary = false;
    bool unitScale = false;
    /// What group 70 or the start of the binary record held; never written back.
    std::int32_t flags = 0;
    bool renamed = false;
    KoString previousName;
};

/// The state of a KoDbAnnotationScale: the scale it is bound to, or its own scale while it is bound to none.
class KoDbImpAnnotationScale
{
public:
    explicit KoDbImpAnnotationScale(KoDbAnnotationScale* owner) : mOwner(owner) {}
    virtual ~KoDbImpAnnotationScale();
    KoDbImpAnnotationScale(const KoDbImpAnnotationScale&) = delete;
    KoDbImpAnnotationScale& operator=(const KoDbImpAnnotationScale&) = delete;

    KoDbAnnotationScale* owner() const { return mOwner; }
    KoDbObjectId scaleId() const { return mScaleId; }
    /// Binds the annotation scale to the scale object of the id. An own scale that was just added to a database
    /// under that id (and is still open) is closed; one in no database is deleted.
    void setScaleId(KoDbObjectId id);
    /// The own scale while unbound, else null.
    KoDbScale* ownScale() const { return mScaleId.isNull() ? mOwnScale : nullptr; }
    /// The own scale, made when missing; null while bound.
    KoDbScale* ownScaleForWrite();

private:
    KoDbAnnotationScale* mOwner;
    KoDbObjectId mScaleId;
    KoDbScale* mOwnScale = nullptr;
};

/// A view's state adds the viewport.
class KoDbImpAnnotationScaleView : public KoDbImpAnnotationScale
{
public:
    using KoDbImpAnnotationScale::KoDbImpAnnotationScale;
    KoDbObjectId viewportId;
};

namespace kodb {

// The exchange readers share these two texts, whose lines stand with the first records that used them: "Group %d
// does not belong in this record." and "The record lacks its group %d.".

/// A new annotation scale bound to the scale id, the caller's.
KoDbAnnotationScale* newBoundAnnotationScale(KoDbObjectId scaleId);
/// The scale list dictionary of the database: the header's, else the named-objects dictionary's entry.
KoDbObjectId scaleListId(const KoDbDatabase* database);
/// The first free "base_n" (n from 1 to 32766) that equals none of the names without regard to case; the base
/// itself when none is free.
KoString firstFreeNumberedName(const KoString& base, const std::vector<KoString>& names);
/// Adds the default scales to an empty scale list; the first becomes CANNOSCALE when that is unset.
Tarn::ErrorStatus fillScaleList(KoDbDatabase& database, KoDbDictionary& list);

} // namespace kodb
