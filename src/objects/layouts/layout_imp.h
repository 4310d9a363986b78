#pragma once

#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/objects/layouts/layout.h>

#include "objects/layouts/plot_settings_imp.h"

#include <array>
#include <memory>
#include <vector>

class KoDbUcsPlane;

namespace kodb {

/// A coordinate system held by value; the plane's class lies in a higher folder, so it is kept behind a pointer.
class UcsValue
{
public:
    UcsValue();
    UcsValue(const UcsValue& other);
    UcsValue& operator=(const UcsValue& other);
    ~UcsValue();
    KoDbUcsPlane& operator*() const { return *mPlane; }
    KoDbUcsPlane* operator->() const { return mPlane.get(); }

private:
    std::unique_ptr<KoDbUcsPlane> mPlane;
};

/// The paper-space view state that the current paper-space layout hands on when another becomes current. The
/// library creates, resets, copies and files it whole; the host that keeps the per-document alias reads it.
struct spstuff
{
    UcsValue ucs;
    std::int16_t shorts[2] = {0, 0};
    std::int64_t first[6] = {};
    std::int32_t word = 0;
    std::int64_t second[3] = {};
    double real = 1.0;
    std::int64_t third[3] = {};

    void reset() { *this = spstuff(); }
};

/// The state of the current paper-space layout, which the layouts hand on as the current one changes, and the
/// model's, at which a document's alias points until its host sets another.
extern spstuff psps;
extern spstuff msps;

/// The values of the last editing commands, kept per layout for undo only.
struct LayoutLastData
{
    double rotationAngle = 0.0;
    double referenceAngle = 0.0;
    double referenceNewAngle = 0.0;
    double scale = 1.0;
    double referenceLength = 1.0;
    double referenceNewLength = 1.0;
    KoGeVector3d copyDisp;
    KoGeVector3d moveDisp;
    KoGeVector3d stretchDisp;
};

inline constexpr const char16_t* kAnnoAllVisibleApp = u"TarnAnnoAV";
inline constexpr const char16_t* kThumbnailKey = u"CRVX_XREC_LAYOUTTHUMBNAIL";

} // namespace kodb

/// The state of a KoDbLayout.
class KoDbImpLayout : public KoDbImpPlotSettings
{
public:
    explicit KoDbImpLayout(KoDbLayout* owner);

    static KoDbImpLayout* of(const KoDbLayout* layout) { return layout->layoutImp(); }
    KoDbLayout* layout() const;

    kodb::OptionalText name;
    KoDbObjectId block;
    std::int32_t tabOrder = -1;
    KoDbObjectId vxTable;
    KoDbObjectId activeViewport;
    bool tabSelected = false;
    bool psltscale = true;
    bool plimcheck = false;
    KoGePoint3d insertionBase;
    KoGePoint2d limitsMin{0.0, 0.0};
    KoGePoint2d limitsMax{12.0, 9.0};
    kodb::UcsValue ucs;
    KoGePoint3d extentsMin;
    KoGePoint3d extentsMax;
    kodb::spstuff paperState;
    std::vector<KoDbObjectId> viewports;
    kodb::LayoutLastData last;

    KoDbObjectId getVXTable() const { return vxTable; }
    void setVXTable(KoDbObjectId id);
    KoDbObjectId getActiveViewport() const { return activeViewport; }
    void setActiveViewport(KoDbObjectId id);
    /// Copies the paper-space variables of the layout's database into the layout.
    void saveLayoutSetvars();
    /// Sets the header's paper-space variables from the layout.
    void restoreLayoutSetvars() const;
    /// Rebuilds the viewport list from the viewport-entity table: each record's viewport in table order.
    void rebuildViewportList();
};

namespace kodb {

/// Whether the block is the model-space block of its database.
bool isModelSpaceBlock(KoDbObjectId block);

} // namespace kodb
