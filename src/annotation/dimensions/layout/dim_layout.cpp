// The run of a dimension layout: its entry operations, the preparation that gathers the effective dimension
// variables, the frame in which every kind computes, rounding and linear scale, and the finish that writes back.

#include "annotation/dimensions/layout/arc_length_layout.h"
#include "annotation/dimensions/layout/ordinate_layout.h"
#include "annotation/dimensions/layout/radial_layout.h"
#include "annotation/dimensions/layout/two_line_layout.h"

#include <kodb/annotation/dimensions/dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/core/database.h>
#include <kodb/database/header/header_value.h>
#include <kodb/database/ids/stub.h>
#include <kodb/database/objects/open.h>
#include <kodb/entities/curves/line.h>
#include <kodb/entities/planar/point.h>
#include <kodb/foundation/basics/fatal.h>
#include <kodb/geometry/legacy/vector_kit.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/objects/scales/annotation_scales.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/symbols/layers/layer_table.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/context_data/dimension_context_data_imp.h"
#include "annotation/dimensions/dimension_imp.h"
#include "database/core/database_imp.h"
#include "database/entities/entity_defaults.h"
#include "database/entities/entity_imp.h"
#include "database/entities/entity_references.h"
#include "database/entities/layer_facts.h"
#include "database/header/dimension_variable_codes.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/dim_styles/dim_style_imp.h"
#include "symbols/tables/records_stamp.h"

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>

// Each kind's layout is a class of its own name; a layout is only ever made by its dimension.
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDimLayout, KoRxObject)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDimAlignedLayout, KoDbDimLayout)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDimOrdinateLayout, KoDbDimAlignedLayout)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDimRadialLayout, KoDbDimLayout)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDimRadialLargeLayout, KoDbDimRadialLayout)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDimDiametricLayout, KoDbDimLayout)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDim3PointAngularLayout, KoDbDimLayout)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDimArcLayout, KoDbDim3PointAngularLayout)
KORX_NO_CONS_DEFINE_MEMBERS(KoDbDim2LineAngularLayout, KoDbDimLayout)

namespace {

constexpr double kPi = std::numbers::pi;

// The scratch records that hold the effective variables of a run come from the pool that all dimension code
// shares. A run takes one and gives it back; a run started inside another (through a field or a measurement)
// takes one of its own. The run fills every variable before it reads one, so the record is not reset first.
KoDbDimStyleTableRecord* takeScratchRecord()
{
    KoDbDimStyleTableRecord* record = kodb::takeScratchDimStyleToFill();
    return record ? record : new KoDbDimStyleTableRecord;
}

// The dimension's style with its overrides on top. A dimension whose style cannot be read takes the drawing's
// current variables under its overrides. Only a dimension with overrides needs a copy of its style's values.
// Answers whether the dimension's own style was read.
bool fillEffectiveVariables(const KoDbDimension& dimension, KoDbDatabase* database,
                            KoDbDimLayout::RunVariables& variables)
{
    variables.release();
    KoDbDimStyleTableRecord* own = nullptr;
    const bool ownStyle = kodbOpenKoDbObject(own, dimension.dimensionStyle(), KoDb::kForRead) == Tarn::eOk;
    if (ownStyle) {
        variables.readOwnStyle(own);
    } else {
        KoDbDimStyleTableRecord* current = &variables.writable();
        (void)database->getDimstyleData(current);
    }
    const KoDmPropertyBaseSet overrides = kodb::readOverrides(&dimension);
    if (overrides.empty())
        return ownStyle;
    // The overrides go straight into the scratch record's values, each checked as its setter checks it.
    KoDmDimstyleData& data = static_cast<KoDbImpDimStyleTableRecord*>(variables.writable().recordImp())->data;
    for (const auto& [code, value] : overrides.values())
        (void)data.set(code, value);
    data.setChanged(true);
    return ownStyle;
}

// A dimension whose style could not be read takes the drawing's current style, with overrides for what the
// variables it was laid out with differ from that style, so that its next layout finds the same variables.
void adoptCurrentStyle(KoDbDimension& dimension, KoDbImpDimension& d, KoDbDatabase* database,
                       KoDbDimStyleTableRecord& record)
{
    d.bindStyle(database->dimstyle(), true);
    (void)dimension.setDimstyleData(&record);
}

} // namespace

namespace {

// The memory of the layout a thread gave back last, kept for its next layout of the same size. Thread rule: each
// thread keeps its own and frees it as the thread ends.
struct SpareLayout
{
    void* memory = nullptr;
    std::size_t size = 0;
    SpareLayout() = default;
    SpareLayout(const SpareLayout&) = delete;
    SpareLayout& operator=(const SpareLayout&) = delete;
    ~SpareLayout()
    {
        ::operator delete(memory);
        memory = nullptr;
    }
};
thread_local SpareLayout tSpareLayout;

} // namespace

void* KoDbDimLayout::operator new(std::size_t size)
{
#ifndef KODB_SANITIZED
    // The sanitizers see each layout as an allocation of its own.
    if (SpareLayout& spare = tSpareLayout; spare.memory && spare.size == size)
        return std::exchange(spare.memory, nullptr);
#endif
    return ::operator new(size);
}

void KoDbDimLayout::operator delete(void* memory, std::size_t size) noexcept
{
#ifndef KODB_SANITIZED
    if (SpareLayout& spare = tSpareLayout; memory && !spare.memory) {
        spare.memory = memory;
        spare.size = size;
        return;
    }
#else
    (void)size;
#endif
    ::operator delete(memory);
}

KoDbDimLayout::KoDbDimLayout(KoDbImpDimension& dimension, std::int32_t kind) : mDimension(dimension), mKind(kind) {}

KoDbDimLayout::~KoDbDimLayout()
{
    releaseBreaks();
}

// The variables of a run

KoDbDimLayout::RunVariables::~RunVariables()
{
    release();
}

void KoDbDimLayout::RunVariables::readOwnStyle(KoDbDimStyleTableRecord* record)
{
    release();
    mOwn = record;
}

KoDbDimStyleTableRecord& KoDbDimLayout::RunVariables::writable()
{
    if (mScratch)
        return *mScratch;
    mScratch = takeScratchRecord();
    if (mOwn)
        (void)mScratch->setDimstyleData(mOwn->dimstyleData());
    return *mScratch;
}

void KoDbDimLayout::RunVariables::release()
{
    if (mScratch)
        kodb::giveBackScratchDimStyle(mScratch);
    if (mOwn)
        (void)mOwn->close();
    mScratch = nullptr;
    mOwn = nullptr;
}

// The entry operations

Tarn::ErrorStatus KoDbDimLayout::measurement(double& value)
{
    mRunMode = kMeasure;
    const Tarn::ErrorStatus status = run(nullptr);
    applyLinearScale();
    value = mMeasurement;
    return status;
}

Tarn::ErrorStatus KoDbDimLayout::formatMeasurement(std::u16string* text, double value, const char16_t* userText)
{
    mMeasurement = value;
    if (userText) {
        mUserText = userText;
        mHasUserText = true;
    }
    mRunMode = kFormatText;
    const Tarn::ErrorStatus status = run(nullptr);
    if (text)
        *text = mFormattedText;
    return status;
}

Tarn::ErrorStatus KoDbDimLayout::generate(bool withDefinitionPoints, KoDbDimensionObjectContextData* data)
{
    mRunMode = withDefinitionPoints ? kGraphicsWithDefinitionPoints : kGraphics;
    return run(data);
}

Tarn::ErrorStatus KoDbDimLayout::collectLines(std::vector<LineRecord>& lines)
{
    mRunMode = kCollectLines;
    const Tarn::ErrorStatus status = run(nullptr);
    lines = mLines;
    return status;
}

Tarn::ErrorStatus KoDbDimLayout::run(KoDbDimensionObjectContextData* data)
{
    // The parts of an earlier run are no longer this layout's to copy.
    mLineLook.part = nullptr;
    mSolidLook.part = nullptr;
    if (const Tarn::ErrorStatus prepared = prepare(data); prepared != Tarn::eOk)
        return prepared;
    mInXYPlane = mNormal.isEqualTo(KoGeVector3d::kZAxis);
    mHasHorizontalRotation = !isZeroAngle(mHorizontalRotation);
    if (!mInXYPlane)
        toPlane();
    if (mHasHorizontalRotation)
        rotateByHorizontal();
    computeFrameAngle();
    mTextTurnedOver = normalizeTextAngle(mFrameAngle, false);
    rotateToFrame();
    const Tarn::ErrorStatus laidOut = layout();
    if (mRunMode == kMeasure || mRunMode == kFormatText)
        return laidOut;
    // A kind that cannot lay out leaves the block as it was: its failure goes to the caller.
    if (laidOut != Tarn::eOk)
        return laidOut;
    rotateFromFrame();
    if (mHasHorizontalRotation)
        rotateBackHorizontal();
    if (!mInXYPlane)
        toWorld();
    if (mRunMode == kGraphicsWithDefinitionPoints)
        addDefinitionPoints();
    finish();
    return Tarn::eOk;
}

// Preparation and finish

Tarn::ErrorStatus KoDbDimLayout::prepare(KoDbDimensionObjectContextData* data)
{
    KoDbDimension& dimension = *mDimension.dimension();
    mDatabase = mDimension.database();
    if (!mDatabase)
        if (KoDbHostApplicationServices* host = kodbHostApplicationServices())
            mDatabase = host->workingDatabase();
    if (!mDatabase)
        return Tarn::eNoDatabase;
    // The style comes first: taking the current style can change the annotative state and with it the scales.
    const bool ownStyle = fillEffectiveVariables(dimension, mDatabase, mStyle);
    if (!ownStyle && dimension.isWriteEnabled())
        adoptCurrentStyle(dimension, mDimension, mDatabase, mStyle.writable());
    mData = data ? data : mDimension.currentData();
    // The text is measured much later; the size it compares with was asked for with the scale's state.
    if (mData)
        (void)kodb::prefetchMeasuredText(*mData);
    if (ownStyle && mKnownAnnotative)
        mAnnotative = *mKnownAnnotative;
    else if (const KoDbAnnotativeObjectPE* annotative = KoDbAnnotativeObjectPE::of(&dimension))
        mAnnotative = annotative->annotative(&dimension);

    if (mAnnotative && mData) {
        // The fit settings that this scale overrides.
        if (mData->hasOverride(kodb::dimvar::kDimtofl))
            (void)mStyle.writable().setDimtofl(mData->dimtofl());
        if (mData->hasOverride(kodb::dimvar::kDimsoxd))
            (void)mStyle.writable().setDimsoxd(mData->dimsoxd());
        if (mData->hasOverride(kodb::dimvar::kDimtix))
            (void)mStyle.writable().setDimtix(mData->dimtix());
        if (mData->hasOverride(kodb::dimvar::kDimatfit))
            (void)mStyle.writable().setDimatfit(mData->dimatfit());
        if (mData->hasOverride(kodb::dimvar::kDimtmove))
            (void)mStyle.writable().setDimtmove(mData->dimtmove());
        mOverallScale = 0.0;
    } else {
        mOverallScale = mStyle->dimscale();
    }
    if (mOverallScale == 0.0) {
        if (mAnnotative && mData) {
            mOverallScale = mData->calcZeroDimScale();
        } else if (mAnnotative) {
            // An annotative dimension without scale data follows the current annotation scale.
            const double ratio = getCurrentAnnoScaleFactor(mDatabase, &dimension);
            mOverallScale = ratio > 0.0 ? 1.0 / ratio : 1.0;
            (void)mStyle.writable().setDimscale(mOverallScale);
        } else {
            // Another takes the scale of the current view on the sheet and keeps it as its own.
            mOverallScale = mDimension.calcZeroDimScale(mDatabase);
            (void)mStyle.writable().setDimscale(mOverallScale);
            if (dimension.isWriteEnabled())
                (void)kodb::setOverride(&dimension, kodb::dimvar::kDimscale, kodb::HeaderValue::ofReal(mOverallScale));
        }
    }

    setupArrows();
    mGap = std::fabs(mStyle->dimgap()) * mOverallScale;
    mTextAtUserPosition = mData && !mData->defTextLocation();
    mTextPosition = mData ? mDimension.toWorld(mData->textLocation()) : KoGePoint3d();
    mTextRotation = mData ? mData->textRotation() : 0.0;
    mObliqueAngle = 0.0;
    mElevation = mDimension.elevation;
    mNormal = mDimension.normal;
    mHorizontalRotation = mDimension.horizontalRotation;
    mTextMovement = mStyle->dimtmove();
    if (isRadial() && mTextMovement == 2 && !mTextAtUserPosition)
        mTextMovement = 0;
    if (!(mDimension.flags & KoDbImpDimension::kDynamic))
        return collectBreakData();
    return Tarn::eOk;
}

// A dimension drawn while open for read keeps its data as they are: only a run that may write stores back.
void KoDbDimLayout::finish()
{
    if (!mDimension.dimension()->isWriteEnabled())
        return;
    if (mData) {
        const KoGePoint3d inPlane = mDimension.toPlane(mTextPosition);
        (void)mData->setTextLocation(KoGePoint2d(inPlane.x, inPlane.y), false);
    }
    mDimension.dimension()->assertWriteEnabled();
    mDimension.measurement = mMeasurement;
}

// Arrowheads' sizes

void KoDbDimLayout::setupArrows()
{
    const double tick = mStyle->dimtsz() * mOverallScale * 2.0;
    if (tick > 0.0) {
        mArrowSize = tick;
        mArrowExtent1 = mArrowExtent2 = 0.0;
        mArrowBlock1.setNull();
        mArrowBlock2.setNull();
        return;
    }
    mArrowSize = mStyle->dimasz() * mOverallScale;
    mArrowBlock1 = mStyle->arrowId(0);
    mArrowBlock2 = mStyle->arrowId(1);
    const auto zeroLength = [this](KoDbObjectId block) {
        if (block.isNull())
            return false;
        const char16_t* name = KoDmUtil::globalArrowName(block);
        if (!name)
            return false;
        if ((mDimension.flags & KoDbImpDimension::kDynamic) && kodb::equalsAsciiNoCase(name, u"TARN_DYNDIM_ARROWDOT"))
            return true;
        return KoDmUtil::isZeroLengthArrow(name);
    };
    mArrowExtent1 = zeroLength(mArrowBlock1) ? 0.0 : mArrowSize;
    mArrowExtent2 = zeroLength(mArrowBlock2) ? 0.0 : mArrowSize;
}

// Numbers

// A dimension lies in paper space when its owner is a layout's block other than model space.
bool kodbIsPaperSpaceDimension(const KoDbImpDimension& dimension)
{
    KoDbDatabase* database = dimension.database();
    const KoDbObjectId owner = dimension.dimension()->ownerId();
    if (!database || owner.isNull() || owner == database->imp()->modelSpaceId())
        return false;
    if (owner == database->imp()->paperSpaceId())
        return true;
    KoDbBlockTableRecord* block = nullptr;
    if (kodbOpenKoDbObject(block, owner, KoDb::kForRead) != Tarn::eOk)
        return false;
    const bool layout = block->isLayout();
    (void)block->close();
    return layout;
}

void KoDbDimLayout::applyLinearScale()
{
    double factor = mStyle ? mStyle->dimlfac() : 1.0;
    if (factor < 0.0) {
        factor = kodbIsPaperSpaceDimension(mDimension) ? std::fabs(factor) : 1.0;
    }
    mMeasurement *= factor;
}

double KoDbDimLayout::roundToInteger(double x)
{
    if (x > 2147483647.0)
        return std::floor(x);
    if (x < -2147483648.0)
        return std::ceil(x);
    return std::trunc(x);
}

double KoDbDimLayout::roundedMeasurement(bool primary) const
{
    if (mMeasurement == 0.0)
        return 0.0;
    if (isAngular()) {
        // Angles are not rounded by DIMRND; the nudge keeps a value on a digit boundary from rounding down.
        const std::int32_t places = mStyle->dimadec();
        if (places < 0 || places > 6)
            return mMeasurement;
        return std::fabs(mMeasurement) < kPi / 180.0 ? mMeasurement + std::fabs(mMeasurement) * 1e-10
                                                     : mMeasurement + 1e-10;
    }
    const double r = primary ? mStyle->dimrnd() : mStyle->dimaltrnd();
    const double m = primary ? mMeasurement : mMeasurement * mStyle->dimaltf();
    if (fuzzeq(r, 0.0))
        return std::fabs(m) < 1.0 ? m + std::fabs(m) * 1e-10 : m + 1e-10;
    if (m > r * 2147483647.0 || !std::isfinite(m / r))
        return m;
    auto n = static_cast<std::int64_t>(roundToInteger(m / r));
    const double rest = m - static_cast<double>(n) * r;
    if (fuzzeq(rest, r / 2.0)) {
        if ((n % 2) != 0 || rest > r / 2.0)
            ++n;
    } else if (rest > r / 2.0) {
        ++n;
    }
    return static_cast<double>(n) * r;
}

void KoDbDimLayout::writeKindPrefix(std::u16string&, bool) const {}

// The frame

void KoDbDimLayout::toPlane()
{
    transformPoints(KoGeMatrix3d::worldToPlane(mNormal), true);
}

void KoDbDimLayout::toWorld()
{
    transformPoints(KoGeMatrix3d::planeToWorld(mNormal), true);
}

void KoDbDimLayout::rotateByHorizontal()
{
    transformPoints(KoGeMatrix3d::rotation(mHorizontalRotation, KoGeVector3d::kZAxis), true);
}

void KoDbDimLayout::rotateBackHorizontal()
{
    transformPoints(KoGeMatrix3d::rotation(-mHorizontalRotation, KoGeVector3d::kZAxis), true);
}

void KoDbDimLayout::rotateToFrame()
{
    if (turnsFrame())
        transformPoints(KoGeMatrix3d::rotation(mFrameAngle, KoGeVector3d::kZAxis), false);
}

void KoDbDimLayout::rotateFromFrame()
{
    if (turnsFrame())
        transformPoints(KoGeMatrix3d::rotation(-mFrameAngle, KoGeVector3d::kZAxis), false);
}

// Most angles of a layout are exactly zero (no oblique, no text rotation, a frame along X), and a zero sits a
// millionth inside the tolerance, where bringing it into one turn cannot move it out.
bool KoDbDimLayout::isZeroAngle(double angle)
{
    return angle == 0.0 || fixangle(angle + 1e-6) < 2e-6;
}

bool KoDbDimLayout::normalizeTextAngle(double& angle, bool upward)
{
    if (isZeroAngle(angle)) {
        angle = 0.0;
        return false;
    }
    if (isZeroAngle(angle - kPi / 2.0) || isZeroAngle(angle + kPi / 2.0)) {
        angle = upward ? kPi / 2.0 : -kPi / 2.0;
        return false;
    }
    const double t = fixangle(angle + kPi / 2.0);
    const double turned = t <= kPi ? t - kPi / 2.0 : t - 3.0 * kPi / 2.0;
    const bool over = !isZeroAngle(turned - angle);
    angle = turned;
    return over;
}

double KoDbDimLayout::effectiveOblique() const
{
    return isZeroAngle(mObliqueAngle) ? kPi / 2.0 : mObliqueAngle;
}

namespace {

// Equal to the bit, so that -0.0 and 0.0, which turn into matrices of different signs, stay apart.
bool sameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool isIdentityToTheBit(const KoGeMatrix3d& matrix)
{
    constexpr int kOrder = 4;
    for (int row = 0; row < kOrder; ++row)
        for (int column = 0; column < kOrder; ++column)
            if (!sameBits(matrix.entry[row][column], row == column ? 1.0 : 0.0))
                return false;
    return true;
}

} // namespace

// Each entry is worked out from the terms of the general rotation, with the axis's components 0, 0 and 1 as
// constants, so that the matrix is the same to the bit. A finite angle leaves the translation +0 there, as it is
// here; any other goes the general way.
KoGeMatrix3d KoDbDimLayout::turnAboutZ(double angle)
{
    if (!std::isfinite(angle))
        return KoGeMatrix3d::rotation(angle, KoGeVector3d::kZAxis);
    double c = 0.0;
    double s = 0.0;
    cosineAndSine(angle, c, s);
    const double t = 1.0 - c;
    KoGeMatrix3d turn;
    turn.entry[0][0] = t * 0.0 * 0.0 + c;
    turn.entry[0][1] = t * 0.0 * 0.0 - s;
    turn.entry[0][2] = t * 0.0 + s * 0.0;
    turn.entry[1][0] = t * 0.0 * 0.0 + s;
    turn.entry[1][1] = t * 0.0 * 0.0 + c;
    turn.entry[1][2] = t * 0.0 - s * 0.0;
    turn.entry[2][0] = t * 0.0 - s * 0.0;
    turn.entry[2][1] = t * 0.0 + s * 0.0;
    turn.entry[2][2] = t + c;
    return turn;
}

// Every part of a run goes through the same frame: the matrix is made once and made again only when the frame
// has moved since.
const KoGeMatrix3d& KoDbDimLayout::frameToWorld() const
{
    const double angle = -(mHorizontalRotation + mFrameAngle);
    FrameMatrix& made = mFrameMatrix;
    if (made.valid && sameBits(made.angle, angle) && made.inXYPlane == mInXYPlane &&
        (mInXYPlane || (sameBits(made.normal.x, mNormal.x) && sameBits(made.normal.y, mNormal.y) &&
                        sameBits(made.normal.z, mNormal.z))))
        return made.matrix;
    const KoGeMatrix3d turn = turnAboutZ(angle);
    made.matrix = mInXYPlane ? turn : KoGeMatrix3d::planeToWorld(mNormal) * turn;
    made.angle = angle;
    made.inXYPlane = mInXYPlane;
    made.normal = mNormal;
    made.identity = isIdentityToTheBit(made.matrix);
    made.valid = true;
    return made.matrix;
}

// A dimension in its drawing's plane whose line runs along X has the identity for its frame: each coordinate of a
// finite point comes out as itself plus the zeros of its row, which leaves it as it is but for -0, which turns
// into +0. A coordinate that is not finite goes through the matrix, where a zero times it is not zero.
void KoDbDimLayout::placeInWorld(std::span<KoGePoint3d> points) const
{
    const KoGeMatrix3d& matrix = frameToWorld();
    for (KoGePoint3d& point : points) {
        if (mFrameMatrix.identity && std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z))
            point.set(point.x + 0.0, point.y + 0.0, point.z + 0.0);
        else
            point.transformBy(matrix);
    }
}

// The cosine of a zero is one and its sine the zero itself, sign and all, exactly as the library answers them.
void KoDbDimLayout::cosineAndSine(double angle, double& cosine, double& sine)
{
    if (angle == 0.0) {
        cosine = 1.0;
        sine = angle;
        return;
    }
    cosine = std::cos(angle);
    sine = std::sin(angle);
}

void KoDbDimLayout::setFrameRotation(double angle)
{
    cosineAndSine(angle, mCos, mSin);
}

KoGePoint3d KoDbDimLayout::toFrame(const KoGePoint3d& p) const
{
    return {p.x * mCos - p.y * mSin, p.x * mSin + p.y * mCos, p.z};
}

KoGePoint3d KoDbDimLayout::fromFrame(const KoGePoint3d& p) const
{
    return {p.x * mCos + p.y * mSin, -p.x * mSin + p.y * mCos, p.z};
}

KoGePoint3d KoDbDimLayout::polarPoint(const KoGePoint3d& p, double angle, double distance)
{
    return {p.x + std::cos(angle) * distance, p.y + std::sin(angle) * distance, p.z};
}

// Decisions shared by the kinds

bool KoDbDimLayout::isBoxed() const
{
    return mStyle->dimgap() < 0.0;
}

bool KoDbDimLayout::textOverExtensionLine() const
{
    if (mTextAtUserPosition)
        return false;
    const std::int32_t just = mStyle->dimjust();
    return just == 3 || just == 4;
}

bool KoDbDimLayout::textMayMove() const
{
    if (mTextMovement == 1 || mTextMovement == 2)
        return true;
    if (mStyle->dimatfit() == 3)
        return isRadial();
    return false;
}

bool KoDbDimLayout::isSplit() const
{
    return mTextFit == kTextInside && mArrowFit == kArrowsInside && mTextInLine != 0 &&
           !mExtLineEnd1.isEqualTo(mExtLineEnd2);
}

bool KoDbDimLayout::oneDimLineSuppressed() const
{
    return mStyle->dimsd1() != mStyle->dimsd2();
}

// Definition points and the common properties of what a layout makes

namespace {

// The part that holds the defaults a drawing gives parts made outside it, with the values they were worked out
// from: rebuilding many dimensions of one drawing works them out once. Thread rule: each thread keeps its own. A run
// that finds the values changed, or another drawing's, makes a new part and leaves the old one to a run that still
// holds it (one that started this run through a field or a measurement).
// Parts that join the drawing take theirs from a part of their own, which holds the standard records as modes. While
// nothing that the values follow from has changed since they were read (the mark), they are not read again.
struct DefaultsPart
{
    kodb::EntityDefaultsSource source;
    kodb::EntityDefaultsMark mark;
    std::shared_ptr<const KoDbEntity> part;
};
thread_local DefaultsPart tDefaultsPart[2];

// Whether the modes that a part for joining parts holds still name the records its defaults were worked out from:
// a drawing whose standard records change gets a new part.
bool namesItsSource(const KoDbImpEntity& part, const kodb::EntityDefaultsSource& source, const KoDbDatabase* database)
{
    const KoDbImpEntity::Mode linetype = part.linetypeMode();
    const KoDbImpEntity::Mode material = part.materialMode();
    return (linetype == KoDbImpEntity::kModeExplicit ||
            kodb::standardLinetype(database, static_cast<int>(linetype)) == source.linetype) &&
           (material == KoDbImpEntity::kModeExplicit ||
            kodb::standardMaterial(database, static_cast<int>(material)) == source.material);
}

std::shared_ptr<const KoDbEntity> defaultsPartOf(KoDbDatabase* database, bool joining)
{
    DefaultsPart& known = tDefaultsPart[joining ? 1 : 0];
    if (known.part && kodb::entityDefaultsUnchanged(*database, known.mark))
        return known.part;
    kodb::EntityDefaultsMark mark;
    (void)kodb::markEntityDefaults(*database, mark);
    const kodb::EntityDefaultsSource source = kodb::entityDefaultsSource(*database);
    if (!known.part || !(known.source == source) ||
        (joining && !namesItsSource(*static_cast<const KoDbImpEntity*>(known.part->imp()), source, database))) {
        auto part = std::make_shared<KoDbPoint>();
        part->setDatabaseDefaults(database);
        if (joining) {
            // As the part would store them as it joins: a standard record of the drawing becomes its mode.
            auto& imp = *static_cast<KoDbImpEntity*>(part->imp());
            if (const KoDbObjectId linetype = imp.linetypeSlotId();
                imp.linetypeMode() == KoDbImpEntity::kModeExplicit && linetype.database() == database)
                imp.storeLinetype(linetype, database);
            if (const KoDbObjectId material = imp.materialSlotId();
                imp.materialMode() == KoDbImpEntity::kModeExplicit && material.database() == database)
                imp.storeMaterial(material, database);
        }
        known.source = source;
        known.part = std::move(part);
    }
    known.mark = mark;
    return known.part;
}

// The looks that the first parts of a run took from the drawing's defaults and their colour and line weight alone,
// kept for the runs after: rebuilding many dimensions whose parts need nothing of their own (the usual case) gives
// the first part of each kind its values by a copy instead of the setters. Each entry holds a part of its kind's
// class with those common properties and the defaults it was worked out from (the definition points', also the layer
// they were moved to); a defaults part that is replaced answers none of them again. Entries are overwritten in place,
// so that dimensions whose looks take turns copy values and make no parts. Thread rule: each thread keeps its own.
struct CarriedLook
{
    std::shared_ptr<const KoDbEntity> defaults;
    KoCmColor color;
    std::int32_t lineWeight = 0;
    KoDbObjectId layer;
    std::unique_ptr<KoDbEntity> part;
};
constexpr std::size_t kCarriedKinds = 4;
constexpr std::size_t kLooksPerKind = 4;
struct CarriedLooks
{
    std::array<CarriedLook, kLooksPerKind> entries;
    std::size_t next = 0;
};
thread_local std::array<CarriedLooks, kCarriedKinds> tCarriedLooks;

CarriedLooks& carriedLooksOf(std::int32_t kind)
{
    return tCarriedLooks[static_cast<std::size_t>(kind)];
}

CarriedLook* findCarriedLook(CarriedLooks& looks, const std::shared_ptr<const KoDbEntity>& defaults,
                             const KoCmColor& color, std::int32_t lineWeight, KoDbObjectId layer)
{
    for (CarriedLook& look : looks.entries)
        if (look.part && look.defaults == defaults && look.lineWeight == lineWeight && look.layer == layer &&
            look.color == color)
            return &look;
    return nullptr;
}

} // namespace

bool KoDbDimLayout::isUnsetNewPart(const KoDbEntity& part)
{
    const auto& target = *static_cast<const KoDbImpEntity*>(part.imp());
    return !target.database() && target.commonPropertiesUnset();
}

bool KoDbDimLayout::takesSharedDefaults(const KoDbEntity& part) const
{
    return mDatabase && isUnsetNewPart(part);
}

KoDbObjectId KoDbDimLayout::linetypeIn(const KoDbEntity& part, const KoDbDatabase* drawing)
{
    const auto& imp = *static_cast<const KoDbImpEntity*>(part.imp());
    const KoDbImpEntity::Mode mode = imp.linetypeMode();
    if (mode == KoDbImpEntity::kModeExplicit || imp.database())
        return part.linetypeId();
    return kodb::standardLinetype(drawing, static_cast<int>(mode));
}

KoDbObjectId KoDbDimLayout::materialIn(const KoDbEntity& part, const KoDbDatabase* drawing)
{
    const auto& imp = *static_cast<const KoDbImpEntity*>(part.imp());
    const KoDbImpEntity::Mode mode = imp.materialMode();
    if (mode == KoDbImpEntity::kModeExplicit || imp.database())
        return part.materialId();
    return kodb::standardMaterial(drawing, static_cast<int>(mode));
}

void KoDbDimLayout::keepStandardRecords(KoDbEntity& part, const KoDbDatabase* drawing)
{
    auto& imp = *static_cast<KoDbImpEntity*>(part.imp());
    if (imp.database())
        return;
    if (imp.linetypeMode() != KoDbImpEntity::kModeExplicit)
        imp.storeLinetype(linetypeIn(part, drawing), nullptr);
    if (imp.materialMode() != KoDbImpEntity::kModeExplicit)
        imp.storeMaterial(materialIn(part, drawing), nullptr);
}

const KoDbEntity& KoDbDimLayout::defaultsPart() const
{
    const bool joining = partsJoinDrawing();
    if (!mDefaults || mDefaultsJoin != joining) {
        mDefaults = defaultsPartOf(mDatabase, joining);
        mDefaultsJoin = joining;
        mSettersAfterDefaults.reset();
    }
    return *mDefaults;
}

bool KoDbDimLayout::applyDatabaseDefaults(KoDbEntity& entity) const
{
    if (!takesSharedDefaults(entity)) {
        entity.setDatabaseDefaults(mDatabase);
        return false;
    }
    // As setDatabaseDefaults goes: write enabled, the common values, then what the class adds.
    copyCommonLook(entity, defaultsPart());
    return true;
}

void KoDbDimLayout::copyCommonLook(KoDbEntity& part, const KoDbEntity& from) const
{
    part.assertWriteEnabled();
    static_cast<KoDbImpEntity*>(part.imp())->copyCommonProperties(*static_cast<const KoDbImpEntity*>(from.imp()));
    part.subSetDatabaseDefaults(mDatabase);
}

const KoDbDimLayout::SharedProperties& KoDbDimLayout::sharedProperties() const
{
    // The dimension's own properties stay as they are while it is laid out: they are read for the first part.
    if (!mShared) {
        const KoDbDimension& dimension = *mDimension.dimension();
        SharedProperties& shared = mShared.emplace(SharedProperties{});
        shared.layer = dimension.layerId();
        shared.linetype = dimension.linetypeId();
        shared.material = dimension.materialId();
        shared.linetypeScale = dimension.linetypeScale();
    }
    return *mShared;
}

const KoDbDimLayout::SharedSetters& KoDbDimLayout::settersAfterDefaults() const
{
    // The common values of a part copied from the defaults are those of the defaults to the bit, and no class
    // changes them after, so what such a part needs is compared once.
    const KoDbEntity& defaults = defaultsPart();
    if (!mSettersAfterDefaults) {
        if (storesSharedProperties(defaults)) {
            mSettersAfterDefaults = SharedSetters{};
        } else {
            (void)sharedProperties();
            mSettersAfterDefaults = settersFor(defaults);
        }
    }
    return *mSettersAfterDefaults;
}

bool KoDbDimLayout::storesSharedProperties(const KoDbEntity& part) const
{
    // A reference held by the same mode names the same standard record of the layout's drawing, and one held as an id
    // names that record: the ids are equal, and no setter would be asked. A material held as no id is looked up in
    // the dimension's drawing as it is read, which may store the mode that names it: such a dimension is compared by
    // the ids it answers.
    const KoDbImpEntity& own = mDimension;
    const auto& other = *static_cast<const KoDbImpEntity*>(part.imp());
    if (own.database() != mDatabase || own.layerId() != other.layerId() || own.linetypeScale() != other.linetypeScale())
        return false;
    if (own.linetypeMode() != other.linetypeMode() ||
        (own.linetypeMode() == KoDbImpEntity::kModeExplicit && own.linetypeSlotId() != other.linetypeSlotId()))
        return false;
    return own.materialMode() == other.materialMode() &&
           (own.materialMode() != KoDbImpEntity::kModeExplicit ||
            (!own.materialSlotId().isNull() && own.materialSlotId() == other.materialSlotId()));
}

bool KoDbDimLayout::takesDefaultsAlone(const KoDbEntity& part, const KoCmColor& color, KoDbObjectId linetype) const
{
    if (!takesSharedDefaults(part) || !linetype.isNull() || color.hasColorName() || color.hasBookName())
        return false;
    const SharedSetters& setters = settersAfterDefaults();
    return !setters.layer && !setters.linetype && !setters.material && !setters.linetypeScale;
}

bool KoDbDimLayout::copyCarriedLook(KoDbEntity& part, CarriedKind kind, const KoCmColor& color, std::int32_t lineWeight,
                                    KoDbObjectId layer) const
{
    const CarriedLook* look =
        findCarriedLook(carriedLooksOf(static_cast<std::int32_t>(kind)), mDefaults, color, lineWeight, layer);
    if (!look)
        return false;
    copyCommonLook(part, *look->part);
    return true;
}

void KoDbDimLayout::carryLook(const KoDbEntity& part, CarriedKind kind, const KoCmColor& color, std::int32_t lineWeight,
                              KoDbObjectId layer) const
{
    CarriedLooks& looks = carriedLooksOf(static_cast<std::int32_t>(kind));
    if (findCarriedLook(looks, mDefaults, color, lineWeight, layer))
        return;
    CarriedLook& look = looks.entries[looks.next];
    looks.next = (looks.next + 1) % kLooksPerKind;
    if (!look.part || look.part->isA() != part.isA()) {
        look.part.reset(KoDbEntity::cast(part.isA()->create()));
        if (!look.part)
            return;
    }
    static_cast<KoDbImpEntity*>(look.part->imp())->copyCommonProperties(*static_cast<const KoDbImpEntity*>(part.imp()));
    look.defaults = mDefaults;
    look.color = color;
    look.lineWeight = lineWeight;
    look.layer = layer;
}

void KoDbDimLayout::giveDefinitionPointLook(KoDbEntity& marker) const
{
    // The setters move a point to the definition points' layer unless the layer it took from the defaults is
    // hidden; the layer they move it to, found by its name, is never hidden. So a point that takes the defaults
    // alone ends as a run before left it, where that run's point ended on the same layer and the defaults' layer is
    // not hidden now. Its colour and weight are the same in every run: the look is kept under no colour of its own.
    const KoCmColor key;
    bool carries = takesDefaultsAlone(marker, key, KoDbObjectId::kNull);
    if (carries) {
        bool hidden = false;
        carries = !(kodb::layerHidden(mDefaults->layerId(), hidden) && hidden);
    }
    if (carries && copyCarriedLook(marker, CarriedKind::kDefinitionPoint, key, 0, mDefpointsLayer))
        return;
    takeProperties(marker);
    (void)marker.setColorIndex(0);
    (void)marker.setLayer(mDefpointsLayer);
    if (carries && marker.layerId() == mDefpointsLayer)
        carryLook(marker, CarriedKind::kDefinitionPoint, key, 0, mDefpointsLayer);
}

KoDbDimLayout::SharedSetters KoDbDimLayout::settersFor(const KoDbEntity& entity) const
{
    const SharedProperties& shared = *mShared;
    SharedSetters setters;
    // A layer or linetype that is not valid is not given; it is asked only of one that differs, mostly none.
    setters.layer = shared.layer != entity.layerId() && shared.layer.isValid();
    setters.linetype = shared.linetype != linetypeIn(entity, mDatabase) && shared.linetype.isValid();
    setters.material = !shared.material.isNull() && shared.material != materialIn(entity, mDatabase);
    setters.linetypeScale = shared.linetypeScale != entity.linetypeScale();
    return setters;
}

void KoDbDimLayout::takeProperties(KoDbEntity& entity) const
{
    // The drawing's defaults, then what the parts of a dimension share with it; each part sets its own colour and
    // line weight after.
    const bool fromDefaults = applyDatabaseDefaults(entity);
    // What the defaults gave already is not set again: each setter checks the record it is given.
    SharedSetters setters;
    if (fromDefaults) {
        setters = settersAfterDefaults();
    } else {
        (void)sharedProperties();
        setters = settersFor(entity);
    }
    if (!setters.layer && !setters.linetype && !setters.material && !setters.linetypeScale)
        return;
    const SharedProperties& shared = sharedProperties();
    if (setters.layer)
        (void)entity.setLayer(shared.layer, false);
    if (setters.linetype)
        (void)entity.setLinetype(shared.linetype, false);
    if (setters.material)
        (void)entity.setMaterial(shared.material, false);
    if (setters.linetypeScale)
        (void)entity.setLinetypeScale(shared.linetypeScale, false);
}

void KoDbDimLayout::addEntity(std::unique_ptr<KoDbEntity> entity)
{
    if (!entity)
        return;
    KoDbDimensionObjectContextData* data = mData ? mData : mDimension.currentData();
    if (data)
        data->addEntity(entity.release());
}

namespace {

// The layer "Defpoints" of the drawing, made when the drawing lacks it; the null id when it cannot be had. The
// dimension keeps the answer for its next layouts, which take it while no symbol record of any drawing was renamed,
// erased, unerased or taken from its table since, and the layer is not erased.
KoDbObjectId definitionPointsLayerOf(KoDbImpDimension& dimension, KoDbDatabase* drawing)
{
    KoDbImpDimension::KnownLayer& known = dimension.definitionPointsLayer;
    const std::uint64_t stamp = kodb::symbolRecordsStamp();
    if (known.drawing == drawing && known.stamp == stamp && !known.id.isNull())
        if (const KoDbStub* layer = known.id.stub()->forwarded(); layer && !layer->hasFlag(KoDbStub::kErased))
            return known.id;
    KoDbObjectId id;
    if (ensureDefpointsLayer(drawing, id) != Tarn::eOk) {
        known = {};
        return KoDbObjectId::kNull;
    }
    known = {drawing, stamp, id};
    return id;
}

} // namespace

void KoDbDimLayout::addDefinitionPointsAt(std::initializer_list<KoGePoint3d> points)
{
    if (!mDatabase)
        return;
    if (!mDefpointsLooked) {
        mDefpointsLooked = true;
        mDefpointsLayer = definitionPointsLayerOf(mDimension, mDatabase);
    }
    if (mDefpointsLayer.isNull())
        return;
    // All are new points outside the drawing, given the same values in the same order: on the first the setters
    // check the layer, the others copy the result. They are handed on together, so the first lives until then.
    constexpr std::size_t kMostPoints = 5;
    if (points.size() > kMostPoints)
        KODB_FATAL(u"a dimension has at most five definition points");
    std::unique_ptr<KoDbPoint> markers[kMostPoints];
    std::size_t made = 0;
    for (const KoGePoint3d& point : points) {
        auto marker = std::make_unique<KoDbPoint>(point);
        auto& imp = *static_cast<KoDbImpEntity*>(marker->imp());
        if (made == 0 || !imp.commonPropertiesUnset()) {
            giveDefinitionPointLook(*marker);
        } else {
            copyCommonLook(*marker, *markers[0]);
        }
        if (!givePlusZNormal(*marker))
            (void)marker->setNormal(mNormal);
        markers[made++] = std::move(marker);
    }
    for (std::size_t at = 0; at < made; ++at)
        addEntity(std::move(markers[at]));
}

void KoDbDimLayout::addDefinitionPoints()
{
    addDefinitionPointsAt({mTextPosition});
}

std::unique_ptr<KoDbLine> KoDbDimLayout::makeLine(const KoGePoint3d& start, const KoGePoint3d& end,
                                                  const KoCmColor& color, std::int32_t lineWeight,
                                                  KoDbObjectId linetype) const
{
    KoGePoint3d ends[2] = {{start.x, start.y, mElevation}, {end.x, end.y, mElevation}};
    if (ends[0].isEqualTo(ends[1]))
        return nullptr;
    placeInWorld(ends);
    auto line = std::make_unique<KoDbLine>(ends[0], ends[1]);
    if (copyLook(*line, mLineLook, color, lineWeight, linetype)) {
        if (!givePlusZNormal(*line))
            (void)line->setNormal(mNormal);
        return line;
    }
    const bool carried = takesDefaultsAlone(*line, color, linetype);
    if (carried && copyCarriedLook(*line, CarriedKind::kLine, color, lineWeight)) {
        if (!givePlusZNormal(*line))
            (void)line->setNormal(mNormal);
    } else {
        takeProperties(*line);
        (void)line->setColor(color);
        (void)line->setLineWeight(static_cast<KoDb::LineWeight>(lineWeight));
        (void)line->setNormal(mNormal);
        if (!linetype.isNull())
            (void)line->setLinetype(linetype);
        if (carried)
            carryLook(*line, CarriedKind::kLine, color, lineWeight);
    }
    rememberLook(*line, mLineLook, color, lineWeight, linetype);
    return line;
}

bool KoDbDimLayout::copyLook(KoDbEntity& part, const PartLook& look, const KoCmColor& color, std::int32_t lineWeight,
                             KoDbObjectId linetype) const
{
    if (!look.part || look.lineWeight != lineWeight || look.linetype != linetype || !(look.color == color))
        return false;
    if (!isUnsetNewPart(part))
        return false;
    copyCommonLook(part, *look.part);
    return true;
}

bool KoDbDimLayout::givePlusZNormal(KoDbEntity& part) const
{
    // The +Z of a dimension in its drawing's plane is stored as a state, as the setters of the simple entities
    // store it under any tolerance short of a unit.
    const double tolerance = KoGeContext::gTol.equalVector();
    if (mNormal.x != 0.0 || mNormal.y != 0.0 || mNormal.z != 1.0 || !(tolerance >= 0.0 && tolerance < 1.0))
        return false;
    static_cast<KoDbImpEntity*>(part.imp())->storeNormalState(KoDbImpEntity::kNormalPlusZ);
    return true;
}

void KoDbDimLayout::rememberLook(const KoDbEntity& part, PartLook& look, const KoCmColor& color,
                                 std::int32_t lineWeight, KoDbObjectId linetype) const
{
    // Parts are handed to the run's data, which holds them to the end of the run; without it they are dropped.
    if (!mData || color.hasColorName() || color.hasBookName()) {
        look.part = nullptr;
        return;
    }
    look.part = &part;
    look.color = color;
    look.lineWeight = lineWeight;
    look.linetype = linetype;
}

void KoDbDimLayout::emitLine(const KoGePoint3d& start, const KoGePoint3d& end, const KoCmColor& color,
                             std::int32_t lineWeight, KoDbObjectId linetype)
{
    if (mRunMode == kCollectLines)
        return;
    addEntity(makeLine(start, end, color, lineWeight, linetype));
}

double KoDbDimLayout::angleToRadians(double angle) const
{
    return angle;
}
