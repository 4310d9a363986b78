#pragma once

#include <kodb/annotation/leaders/fcf.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>

#include "annotation/leaders/dim_object_imp.h"
#include "objects/scales/context_data_imp.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KoDbMText;
class KoDbObjectContextDataManager;
class KoGiCommonDraw;
class KoGiGeometry;

class KoDbImpFcfObjectContextData : public KoDbImpAnnotScaleObjectContextData
{
public:
    explicit KoDbImpFcfObjectContextData(KoDbFcfObjectContextData* owner) : KoDbImpAnnotScaleObjectContextData(owner) {}

    KoGePoint3d location;
    KoGeVector3d horizontal = KoGeVector3d::kXAxis;
};

/// One box of a row: its text, and whether the box separator ended it.
struct KoDbFcfField
{
    std::u16string text;
    bool separated = false;
};

class KoDbImpFcf : public KoDbImpDimObj
{
public:
    explicit KoDbImpFcf(KoDbFcf* frame) : KoDbImpDimObj(frame) {}
    ~KoDbImpFcf() override;

    KoDbFcf* frame() const { return static_cast<KoDbFcf*>(publicEntity()); }

    KoGeVector3d normal = KoGeVector3d::kZAxis;
    std::u16string text;
    /// Set while an annotative frame is highlighted: a viewport shows it at every scale.
    bool showAllScales = false;

    KoDbObjectContextDataManager* contextManager() const { return mContextManager; }
    void setContextManager(KoDbObjectContextDataManager* manager) { mContextManager = manager; }
    KoDbFcfObjectContextData* currentData() const;
    KoDbFcfObjectContextData* defaultData() const;
    std::vector<KoDbFcfObjectContextData*> everyScale() const;

    /// The rows of the text.
    std::vector<std::u16string> rows() const;
    /// The next box of the row from the cursor on, which moves past it; false at the row's end.
    static bool nextField(std::u16string_view row, std::size_t& cursor, KoDbFcfField& field);
    /// The nine characters of the symbol that rows 0 and 1 share, or empty.
    std::u16string compositeSymbol() const;
    /// p for the data (the current scale's when null).
    double frameTextHeight(const KoDbFcfObjectContextData* data) const;
    KoGeVector3d xAxis(const KoDbFcfObjectContextData* data) const;
    KoGeVector3d yAxis(const KoDbFcfObjectContextData* data) const;
    /// The first text position and the top-left corner of the row.
    void rowPoints(int row, const KoDbFcfObjectContextData* data, KoGePoint3d& textPosition,
                   KoGePoint3d& rowCorner) const;
    /// Sets up the MText of a box: its plane, direction, position, style, height, middle-left attachment, contents.
    void makeFieldMText(KoDbMText& mtext, std::u16string_view contents, const KoGePoint3d& position,
                        const KoDbFcfObjectContextData* data) const;
    double textWidth(std::u16string_view contents, const KoDbFcfObjectContextData* data) const;
    /// Where the composite symbol's text stands: on the line between rows 0 and 1, half a text height in.
    KoGePoint3d compositeSymbolPosition(const KoDbFcfObjectContextData* data) const;
    /// The row's width as drawn: the composite symbol and the boxes with their separators.
    double rowWidth(int row, const KoDbFcfObjectContextData* data) const;
    /// The location, then four corners per row; none without data or when memory runs short.
    KoGePoint3dArray gripPoints(const KoDbFcfObjectContextData* data) const;
    KoGePoint3dArray boundingPline(const KoDbFcfObjectContextData* data) const;
    /// The edge of the rows' frames nearest the point, and its point nearest the pick.
    bool nearestFrameSegment(const KoGePoint3dArray& grips, const KoGePoint3d& pick, KoGePoint3d& start,
                             KoGePoint3d& end) const;

    void drawContext(KoGiCommonDraw& draw, KoGiGeometry& geometry, bool world, const KoDbFcfObjectContextData* data,
                     bool faded = false);
    void attachToStub(KoDbStub* stub, bool newObject) override;

private:
    KoDbObjectContextDataManager* mContextManager = nullptr;
};
