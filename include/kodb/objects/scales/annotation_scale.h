#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbImpAnnotationScale;
class KoString;

/// A value that an annotative object can keep one representation for, such as an annotation scale. A context
/// belongs to a named collection and is identified within it by a 64-bit number.
class KODB_API KoDbObjectContext : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbObjectContext);

public:
    ~KoDbObjectContext() override;

    virtual Tarn::ErrorStatus getName(KoString& name) const = 0;
    virtual Tarn::ErrorStatus setName(const KoString& name) = 0;
    /// The number that identifies the context within its collection.
    virtual std::int64_t uniqueIdentifier() const = 0;
    /// The name of the collection that the context belongs to.
    virtual KoString collectionName() const = 0;

protected:
    KoDbObjectContext() = default;
};

/// One annotation scale, as annotative objects and the scale collections hand it around. A bound annotation scale
/// stands for a KoDbScale of a scale list and reads and writes it through the open protocol (each call opens the
/// scale, and a failed open's status is answered, the out-parameter untouched). An unbound one stands for a scale
/// that is in no database yet: its first change makes a scale object of its own, which it owns; adding it to the
/// scale list (KoDbAnnotationScaleCollection::addContext) binds it.
class KODB_API KoDbAnnotationScale : public KoDbObjectContext
{
    KORX_DECLARE_MEMBERS(KoDbAnnotationScale);

public:
    /// An unbound annotation scale.
    KoDbAnnotationScale();
    ~KoDbAnnotationScale() override;
    KoDbAnnotationScale(const KoDbAnnotationScale&) = delete;
    KoDbAnnotationScale& operator=(const KoDbAnnotationScale&) = delete;

    /// The name; an unbound scale without own scale has the empty name.
    Tarn::ErrorStatus getName(KoString& name) const override;
    /// Through KoDbScale::setScaleName and its status.
    Tarn::ErrorStatus setName(const KoString& name) override;
    /// The scale id as a number, 0 for an unbound scale.
    std::int64_t uniqueIdentifier() const override;
    /// "KODB_ANNOTATIONSCALES".
    KoString collectionName() const override;

    /// Units and ratio: 1.0 for an unbound scale without own scale.
    virtual Tarn::ErrorStatus getPaperUnits(double& units) const;
    virtual Tarn::ErrorStatus setPaperUnits(double units);
    virtual Tarn::ErrorStatus getDrawingUnits(double& units) const;
    virtual Tarn::ErrorStatus setDrawingUnits(double units);
    /// The ratio; a ratio of exactly 0 is reported as 1.0 with eNotApplicable.
    virtual Tarn::ErrorStatus getScale(double& scale) const;
    virtual Tarn::ErrorStatus getIsTemporaryScale(bool& isTemporary) const;
    /// Whether the id names this scale: equal, or one forwards (through a chain of forwarding ids, as a database
    /// keeps for the symbols of external references) to the other. An unbound scale matches only 0.
    virtual bool matchScaleId(std::int64_t id) const;

    /// Takes name, units and temporary flag of another annotation scale (eIllegalEntityType for any other
    /// object); the scale it stands for is not changed. The setters run in that order and the first failure
    /// stops the copy; an unbound scale takes name and units into its own scale and answers eOk.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;

    /// The implementation, for the library's own code (which binds a scale with setScaleId).
    KoDbImpAnnotationScale* imp() const { return mImp; }

protected:
    /// For subclasses that make their own implementation.
    explicit KoDbAnnotationScale(bool);
    KoDbImpAnnotationScale* mImp = nullptr;
};

/// An annotation scale as one viewport sees it (a null viewport id stands for model space). It is the context of
/// the collection "KODB_ANNOTATIONSCALE_VIEW_COLLECTION"; it has no name of its own.
class KODB_API KoDbAnnotationScaleView : public KoDbAnnotationScale
{
    KORX_DECLARE_MEMBERS(KoDbAnnotationScaleView);

public:
    /// No scale, no viewport.
    KoDbAnnotationScaleView();
    /// The scale of the number when it is not 0, the viewport when it is valid.
    KoDbAnnotationScaleView(std::int64_t scaleId, const KoDbObjectId& viewportId);
    ~KoDbAnnotationScaleView() override;

    KoDbObjectId viewportId() const;
    /// Stores a valid id, else the null id; eOk.
    Tarn::ErrorStatus setViewportId(const KoDbObjectId& viewportId);

    /// The empty name and eNotImplementedYet: a view has no name.
    Tarn::ErrorStatus getName(KoString& name) const override;
    Tarn::ErrorStatus setName(const KoString& name) override;
    /// "KODB_ANNOTATIONSCALE_VIEW_COLLECTION".
    KoString collectionName() const override;
    /// Takes the scale of any annotation scale (eInvalidInput for another object) and the viewport of a view.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
};
