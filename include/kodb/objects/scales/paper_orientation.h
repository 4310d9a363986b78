#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoDbDatabase;
class KoDbObject;
class KoDbObjectContext;
class KoDbObjectContextData;
class KoDbViewport;
class KoGiCommonDraw;

/// The application whose extended data mark an object as paper oriented.
inline constexpr const char16_t* kodbPaperOrientationApplication = u"TarnAnnoPO";

/// Whether an annotative object keeps its orientation to the sheet, asked and set through the extension that its
/// class carries for this class.
class KODB_API KoDbPaperOrientationPE : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoDbPaperOrientationPE);

public:
    ~KoDbPaperOrientationPE() override;

    /// The extension of the object's class, or null.
    static KoDbPaperOrientationPE* of(const KoDbObject* object);

    virtual bool paperOrientation(KoDbObject* object) const = 0;
    virtual Tarn::ErrorStatus setPaperOrientation(KoDbObject* object, bool paperOriented) const = 0;
    /// Turns the object so that it reads as on paper in the viewport.
    virtual Tarn::ErrorStatus applyPaperOrientationTransform(KoDbObject* object,
                                                             const KoDbViewport* viewport) const = 0;

protected:
    KoDbPaperOrientationPE() = default;
};

/// The flag kept in the object's own extended data: any "TarnAnnoPO" data mean paper oriented.
class KODB_API KoDbPaperOrientBasePE : public KoDbPaperOrientationPE
{
public:
    bool paperOrientation(KoDbObject* object) const override;
    /// Write-checked: 1001 "TarnAnnoPO" with 1070 1 for true; no data of the application for false.
    Tarn::ErrorStatus setPaperOrientation(KoDbObject* object, bool paperOriented) const override;
    /// eNotImplementedYet: styles and block definitions are not drawn in viewports.
    Tarn::ErrorStatus applyPaperOrientationTransform(KoDbObject* object, const KoDbViewport* viewport) const override;

protected:
    /// The paper axes of the viewport: z its view direction, x perpendicular to it turned by the negated twist.
    Tarn::ErrorStatus getViewportTransform(const KoDbViewport* viewport, KoGeVector3d& xAxis, KoGeVector3d& yAxis,
                                           KoGeVector3d& zAxis) const;
};

/// The extension of single-line texts; the text entities' folder attaches it.
class KODB_API KoDbPaperOrientTextPE : public KoDbPaperOrientBasePE
{
public:
    /// Turns the text about its position into the viewport's paper axes, its own rotation taken out first, so
    /// that it reads along the viewport's x axis. eInvalidInput, changing nothing, for another object or a null
    /// viewport; the transform's refusal for a viewport without a view direction.
    Tarn::ErrorStatus applyPaperOrientationTransform(KoDbObject* object, const KoDbViewport* viewport) const override;
};

/// The extension of multi-line texts, turned about their location; the text entities' folder attaches it.
class KODB_API KoDbPaperOrientMTextPE : public KoDbPaperOrientBasePE
{
public:
    /// As for single-line texts.
    Tarn::ErrorStatus applyPaperOrientationTransform(KoDbObject* object, const KoDbViewport* viewport) const override;
};

/// The extension of text styles; the text styles' folder attaches it.
class KODB_API KoDbPaperOrientTextStylePE : public KoDbPaperOrientBasePE
{};

/// The extension of block definitions; the block records' folder attaches it.
class KODB_API KoDbPaperOrientBlockPE : public KoDbPaperOrientBasePE
{};

/// The extension of block references, which take the flag from their block definition; the block references'
/// folder attaches it.
class KODB_API KoDbPaperOrientBlkRefPE : public KoDbPaperOrientBasePE
{
public:
    /// The block definition's answer; false for another object or a definition that cannot be reached.
    bool paperOrientation(KoDbObject* object) const override;
    /// eNotImplementedYet: the flag is the block definition's.
    Tarn::ErrorStatus setPaperOrientation(KoDbObject* object, bool paperOriented) const override;
    /// Turns a paper-oriented reference in a database for the viewport: with the viewport's scale locked as the
    /// current view, the reference is transformed by its block transform with translation and scale taken out.
    /// eInvalidInput for anything else, or when the drawing has no view collection.
    Tarn::ErrorStatus applyPaperOrientationTransform(KoDbObject* object, const KoDbViewport* viewport) const override;
};

/// Tells, while an annotative entity draws one of its representations, whether that representation belongs to
/// the scale of the space or viewport drawn, and gives the viewport's paper axes when asked.
class KODB_API AnnoDrawHelper
{
public:
    AnnoDrawHelper(KoDbObject* object, KoGiCommonDraw* drawContext, KoDbObjectContextData* data, bool forceDraw,
                   bool checkScale, bool wantViewportAxes);
    ~AnnoDrawHelper();
    AnnoDrawHelper(const AnnoDrawHelper&) = delete;
    AnnoDrawHelper& operator=(const AnnoDrawHelper&) = delete;

    /// Whether the representation is drawn: it belongs to the current scale, or every scale shows.
    bool shouldDraw() const { return draw || allVisible; }

    bool draw = false;
    bool currentViewport = false;
    std::int64_t scaleId = 0;
    KoGeVector3d xAxis{1.0, 0.0, 0.0};
    KoGeVector3d normal{0.0, 0.0, 1.0};
    double twist = 0.0;
    bool allVisible = false;
    KoDbObjectContext* scale = nullptr;
};
