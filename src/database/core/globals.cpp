#include <kodb/database/core/database.h>
#include <kodb/database/core/globals.h>
#include <kodb/database/core/layer_cache.h>
#include <kodb/database/entities/entity.h>
#include <kodb/foundation/formatting/units_format.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/legacy/matrix_stack.h>
#include <kodb/runtime/classes/rx_object.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/runtime/host/language.h>

#include "database/core/database_imp.h"
#include "graphics/recording/recording_hooks.h"
#include "runtime/host/host_state.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr std::uint32_t kLayoutBaseNameMessage = 9006;

/// Copies a text with its terminator into a field of the given size, unless it does not fit.
template <std::size_t N>
void copyIfFits(char16_t (&field)[N], const char16_t* text)
{
    if (!text)
        return;
    const std::size_t length = std::char_traits<char16_t>::length(text);
    if (length >= N)
        return;
    std::copy(text, text + length + 1, field);
}

/// Moves a stand-alone database to the current globals when its own go away.
void resetDocGlobals(KoDbDatabase* database, KoDbGlobals* leaving)
{
    KoDbGlobals* current = kodbCurrentGlobals(kodbHostApplicationServices());
    // A host that did not switch away first leaves the database with the default globals.
    if (current == leaving)
        current = getDefaultGlobals();
    if (current == leaving)
        current = nullptr;
    if (KoDbImpDatabase* imp = KoDbImpDatabase::of(database))
        imp->handleTable().setGlobals(current);
    if (current)
        current->addStandaloneDb(database);
}

} // namespace

KoDbGlobals::KoDbGlobals() : mBlockInsertionColor(KoCmEntityColor::kByBlock)
{
    (void)mSecondColor.setColorIndex(7);
    for (kodb::LegacyTransform& transform : mTransforms)
        initStructTransform(&transform);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (host && host->tarnInternalServices())
        createLayerCache();
}

void KoDbGlobals::createLayerCache()
{
    if (!mLayerCache)
        mLayerCache = std::make_unique<KoDbLayerCache>();
}

std::int16_t KoDbGlobals::GetWmfBackground() const
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const auto* value = host ? static_cast<const std::int16_t*>(host->tarnInternalGetvar(u"WMFBKGND")) : nullptr;
    return value ? *value : 0;
}

namespace {

// What the work of one thread's drawings marks in the default globals, which the drawings of every thread without a
// document share: each thread has its own.
struct ThreadMarks
{
    ThreadMarks();
    ~ThreadMarks();
    ThreadMarks(const ThreadMarks&) = delete;
    ThreadMarks& operator=(const ThreadMarks&) = delete;

    bool savingDrawing = false;
    std::uint32_t recordingFlags = 0;
    bool fontLoaded = false;
    bool layersChanged = false;
    // Under the lock of the list below, as a drawing that goes on another thread forgets its last dimension here.
    std::unique_ptr<KoRxObject> lastDimension;
    const KoDbDatabase* lastDimensionDatabase = nullptr;
};

// Thread rule: each thread's marks are its own, made on its first use and gone with it; the list of every thread's
// marks, and the last dimension in each, are read and written under the list's lock only.
std::mutex& threadMarksLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<ThreadMarks*>& everyThreadsMarks()
{
    static std::vector<ThreadMarks*> marks;
    return marks;
}

ThreadMarks::ThreadMarks()
{
    const std::lock_guard hold(threadMarksLock());
    everyThreadsMarks().push_back(this);
}

ThreadMarks::~ThreadMarks()
{
    std::unique_ptr<KoRxObject> going;
    {
        const std::lock_guard hold(threadMarksLock());
        std::vector<ThreadMarks*>& marks = everyThreadsMarks();
        marks.erase(std::remove(marks.begin(), marks.end(), this), marks.end());
        going = std::move(lastDimension);
    }
}

ThreadMarks& threadMarks()
{
    thread_local ThreadMarks marks;
    return marks;
}

} // namespace

bool KoDbGlobals::savingDrawing() const
{
    return this == getDefaultGlobals() ? threadMarks().savingDrawing : mSavingDrawing;
}

void KoDbGlobals::setSavingDrawing(bool saving)
{
    (this == getDefaultGlobals() ? threadMarks().savingDrawing : mSavingDrawing) = saving;
}

std::uint32_t KoDbGlobals::recordingFlags() const
{
    return this == getDefaultGlobals() ? threadMarks().recordingFlags : mRecordingFlags;
}

void KoDbGlobals::setRecordingFlags(std::uint32_t flags)
{
    (this == getDefaultGlobals() ? threadMarks().recordingFlags : mRecordingFlags) = flags;
}

bool KoDbGlobals::fontLoaded() const
{
    return this == getDefaultGlobals() ? threadMarks().fontLoaded : mFontLoaded;
}

void KoDbGlobals::setFontLoaded(bool loaded)
{
    (this == getDefaultGlobals() ? threadMarks().fontLoaded : mFontLoaded) = loaded;
}

bool KoDbGlobals::layersChanged() const
{
    return this == getDefaultGlobals() ? threadMarks().layersChanged : mLayersChanged;
}

void KoDbGlobals::setLayersChanged(bool changed)
{
    (this == getDefaultGlobals() ? threadMarks().layersChanged : mLayersChanged) = changed;
}

KoRxObject* KoDbGlobals::lastDimension() const
{
    if (this != getDefaultGlobals())
        return mLastDimension.get();
    ThreadMarks& marks = threadMarks();
    const std::lock_guard hold(threadMarksLock());
    return marks.lastDimension.get();
}

void KoDbGlobals::setLastDimension(KoRxObject* handle, const KoDbDatabase* database)
{
    // The handle before is deleted outside the lock: its clean-up may close the dimension that it holds open.
    std::unique_ptr<KoRxObject> before(handle);
    if (this != getDefaultGlobals()) {
        mLastDimension.swap(before);
        mLastDimensionDatabase = handle ? database : nullptr;
        return;
    }
    ThreadMarks& marks = threadMarks();
    const std::lock_guard hold(threadMarksLock());
    marks.lastDimension.swap(before);
    marks.lastDimensionDatabase = handle ? database : nullptr;
}

void KoDbGlobals::forgetLastDimensionOf(const KoDbDatabase* database)
{
    if (!database)
        return;
    if (this != getDefaultGlobals()) {
        if (mLastDimension && mLastDimensionDatabase == database)
            setLastDimension(nullptr);
        return;
    }
    // A drawing may go on another thread than the one whose last dimension it holds.
    std::vector<std::unique_ptr<KoRxObject>> going;
    {
        const std::lock_guard hold(threadMarksLock());
        for (ThreadMarks* marks : everyThreadsMarks())
            if (marks->lastDimension && marks->lastDimensionDatabase == database) {
                going.push_back(std::move(marks->lastDimension));
                marks->lastDimensionDatabase = nullptr;
            }
    }
}

void KoDbGlobals::releaseVisualStyle(KoDbObjectId style)
{
    const auto found = std::find(mVisualStylesInUse.begin(), mVisualStylesInUse.end(), style);
    if (found != mVisualStylesInUse.end())
        mVisualStylesInUse.erase(found);
}

bool KoDbGlobals::isVisualStyleInUse(KoDbObjectId style) const
{
    return !style.isNull() &&
           std::find(mVisualStylesInUse.begin(), mVisualStylesInUse.end(), style) != mVisualStylesInUse.end();
}

KoDbGlobals::~KoDbGlobals()
{
    // The databases opened without a document under these globals go over to the current ones, last first.
    const std::vector<KoDbDatabase*> standalone = mStandaloneDatabases;
    mStandaloneDatabases.clear();
    for (auto it = standalone.rbegin(); it != standalone.rend(); ++it)
        resetDocGlobals(*it, this);
    if (&kodb::workingLegacyState() == &mLegacyState)
        kodb::setWorkingLegacyState(nullptr);
    kodb::deleteZombieArray(mZombieArray);
    kodb::releaseOleRecords(mOleRecords);
}

// The default globals serve the drawings of every thread that works without a document, so the list is locked.

std::int32_t KoDbGlobals::appendOleRecord(CBlob* record)
{
    const std::lock_guard<std::mutex> guard(mOleRecordsLock);
    mOleRecords.push_back(record);
    return static_cast<std::int32_t>(mOleRecords.size() - 1);
}

std::int32_t KoDbGlobals::findOleRecord(const CBlob* record) const
{
    const std::lock_guard<std::mutex> guard(mOleRecordsLock);
    const auto found = std::find(mOleRecords.begin(), mOleRecords.end(), record);
    return found == mOleRecords.end() ? -1 : static_cast<std::int32_t>(found - mOleRecords.begin());
}

void KoDbGlobals::removeOleRecordAt(std::int32_t position)
{
    CBlob* record = nullptr;
    {
        const std::lock_guard<std::mutex> guard(mOleRecordsLock);
        if (position < 0 || position >= static_cast<std::int32_t>(mOleRecords.size()))
            return;
        record = mOleRecords[static_cast<std::size_t>(position)];
        mOleRecords.erase(mOleRecords.begin() + position);
    }
    kodb::releaseOleRecord(record);
}

std::vector<CBlob*> KoDbGlobals::oleRecords() const
{
    const std::lock_guard<std::mutex> guard(mOleRecordsLock);
    return mOleRecords;
}

KoDbZombieArray* KoDbGlobals::GetZombieArrayPtr()
{
    if (!mZombieArray)
        mZombieArray = kodb::newZombieArray();
    return mZombieArray;
}

void KoDbGlobals::SetHatchPatternAngle(double angle, std::int16_t)
{
    mHatchPatternAngle = angle;
}

void KoDbGlobals::SetDoubleHatchPattern(std::int16_t value, std::int16_t)
{
    mDoubleHatchPattern = value;
}

void KoDbGlobals::SetHatchPatternName(const char16_t* name, std::int16_t)
{
    copyIfFits(mHatchPatternName, name);
}

void KoDbGlobals::SetHatchPatternScale(double scale, std::int16_t)
{
    mHatchPatternScale = scale;
}

void KoDbGlobals::SetHatchPatternSpacing(double spacing, std::int16_t)
{
    mHatchPatternSpacing = spacing;
}

void KoDbGlobals::SetGradientAngle(double angle, std::int16_t)
{
    mGradientAngle = angle;
}

void KoDbGlobals::SetGradientName(const char16_t* name, std::int16_t)
{
    copyIfFits(mGradientName, name);
}

void KoDbGlobals::SetGradientColor1(const char16_t* color, std::int16_t)
{
    copyIfFits(mGradientColor1, color);
}

void KoDbGlobals::SetGradientColor2(const char16_t* color, std::int16_t)
{
    copyIfFits(mGradientColor2, color);
}

void KoDbGlobals::SetGradientColorState(std::int32_t state, std::int16_t)
{
    mGradientColorState = state;
}

void KoDbGlobals::SetGradientCentered(std::int32_t centered, std::int16_t)
{
    mGradientCentered = centered;
}

void KoDbGlobals::SetGradientLum(double luminance, std::int16_t)
{
    mGradientLum = luminance;
}

void KoDbGlobals::SetCurrentViewport(KoViewport* viewport)
{
    if (viewport == mCurrentViewport)
        return;
    mCurrentViewport = viewport;
    if (KoDbImpDatabase* imp = KoDbImpDatabase::of(mDocumentDatabase))
        imp->setCurrentViewportChanged(true);
}

KoGiClipBoundary* KoDbGlobals::GetClipBoundary()
{
    if (!mClipBoundary) {
        if (KoDbHostApplicationServices* services = kodbHostApplicationServices())
            mClipBoundary = services->newClipBoundaryArray();
    }
    return mClipBoundary;
}

KoDbObjectId KoDbGlobals::paperSpaceBlockId() const
{
    const std::lock_guard hold(mSpaceBlocksLock);
    return mPaperSpaceBlock;
}

KoDbObjectId KoDbGlobals::modelSpaceBlockId() const
{
    const std::lock_guard hold(mSpaceBlocksLock);
    return mModelSpaceBlock;
}

void KoDbGlobals::setSpaceBlockIds(KoDbObjectId paperSpace, KoDbObjectId modelSpace)
{
    const std::lock_guard hold(mSpaceBlocksLock);
    mPaperSpaceBlock = paperSpace;
    mModelSpaceBlock = modelSpace;
}

void KoDbGlobals::removeStandaloneDb(KoDbDatabase* database)
{
    auto found = std::find(mStandaloneDatabases.begin(), mStandaloneDatabases.end(), database);
    if (found != mStandaloneDatabases.end())
        mStandaloneDatabases.erase(found);
}

// Thread rule for the default globals and the line-weight units: the thread that works in documents and switches
// them owns them, one at a time; the host sets the units at start-up.
KoDbGlobals* getDefaultGlobals()
{
    static KoDbGlobals globals;
    return &globals;
}

KoGiContext* kodbSetDefaultKoGiContext(KoGiContext* context)
{
    KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    KoGiContext* previous = globals->koGiContext();
    globals->SetKoGiContext(context);
    return previous;
}

KoDbGlobals* kodbCurrentGlobals(const KoDbHostApplicationServices* services)
{
    KoDbGlobals* working = services ? services->workingGlobals() : nullptr;
    return working ? working : getDefaultGlobals();
}

KoDbGlobals* getGlobalsOf(const KoDbDatabase* database)
{
    if (KoDbImpDatabase* imp = KoDbImpDatabase::of(database))
        return imp->handleTable().globals();
    return kodbCurrentGlobals(kodbHostApplicationServices());
}

KoDbGlobals* KoDbHostApplicationServices::createWorkingGlobals()
{
    return new KoDbGlobals;
}

void KoDbHostApplicationServices::setWorkingGlobals(KoDbGlobals* globals)
{
    mWorkingGlobals = globals;
    // The legacy geometry layer works on the state of the current document.
    kodb::setWorkingLegacyState(globals ? &globals->legacyState() : nullptr);
}

void KoDbHostApplicationServices::setWorkingProgressMeter(KoDbHostApplicationProgressMeter* meter)
{
    kodbCurrentGlobals(this)->setWorkingProgressMeter(meter);
}

void setcs(const kodb::LegacyUcsPlane& plane, const KoDbDatabase* database)
{
    KoDbGlobals* globals = getGlobalsOf(database);
    if (!globals)
        globals = getDefaultGlobals();
    kodb::setLegacyCoordinateSystem(globals->legacyState(), plane);
}

namespace {

/// The globals of the entity's own database; null when it has none.
KoDbGlobals* globalsOfEntity(const KoDbEntity* entity)
{
    KoDbImpDatabase* imp = entity ? KoDbImpDatabase::of(entity->database()) : nullptr;
    return imp ? imp->handleTable().globals() : nullptr;
}

} // namespace

Tarn::ErrorStatus kodbiGetBlockInsertionColor(KoDbEntity* entity, KoCmEntityColor& colour)
{
    KoDbGlobals* globals = globalsOfEntity(entity);
    if (!globals)
        return Tarn::eInvalidInput;
    colour = globals->blockInsertionColor();
    return Tarn::eOk;
}

Tarn::ErrorStatus kodbiSetBlockInsertionColor(KoDbEntity* entity, const KoCmEntityColor& colour)
{
    KoDbGlobals* globals = globalsOfEntity(entity);
    if (!globals)
        return Tarn::eInvalidInput;
    globals->setBlockInsertionColor(colour);
    return Tarn::eOk;
}

std::int32_t validateGradientColorString(const char16_t* text)
{
    if (!text || kodbWcsLength(text) != 15)
        return 0;
    const std::u16string_view view(text, 15);
    if (view.substr(0, 4) != u"RGB:")
        return 0;
    for (int group = 0; group < 3; ++group) {
        const std::size_t start = 4 + static_cast<std::size_t>(group) * 4;
        for (std::size_t i = start; i < start + 3; ++i) {
            if (view[i] < u'0' || view[i] > u'9')
                return 0;
        }
        if (group < 2 && view[start + 3] != u',')
            return 0;
    }
    return 1;
}

bool kodbDefaultLayoutName(std::int32_t index, char16_t* buffer)
{
    if (index < 0 || index > 2 || !buffer)
        return false;
    std::u16string name;
    if (index == 0) {
        name = u"Model";
    } else {
        KoString base;
        if (loadResourceString(base, kLayoutBaseNameMessage) && base.kwszPtr())
            name = base.kwszPtr();
        name += static_cast<char16_t>(u'0' + index);
    }
    name.resize(std::min<std::size_t>(name.size(), 255));
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    return true;
}

kodb::GlobalUnits kodb::globalUnits()
{
    const KoDbGlobals* globals = kodbCurrentGlobals(kodbHostApplicationServices());
    GlobalUnits units;
    units.lunits = globals->linearUnits();
    units.luprec = globals->linearPrecision();
    units.stackedHeight = globals->stackedFractionHeight();
    units.fractionStyle = globals->fractionStyle();
    return units;
}

// The table sets the flag while it draws the entities of its graphics block.
bool kodb::dropsOldPolylineNormals(const KoDbDatabase* database)
{
    const KoDbGlobals* globals = getGlobalsOf(database);
    return globals && (globals->recordingFlags() & KoDbGlobals::kDropOldPolylineNormals) != 0;
}

namespace {
std::int16_t gLineWeightUnits = 1;
} // namespace

std::int16_t kodbLineWeightUnits()
{
    return gLineWeightUnits;
}

void kodbSetLineWeightUnits(std::int16_t units)
{
    gLineWeightUnits = units;
}

const flagmat& kodb::workingGlobalsTransform()
{
    return kodbCurrentGlobals(kodbHostApplicationServices())->GetThirdTransform()->current;
}

std::int32_t KoDbGlobals::latchInterrupt()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    if (!host || !(*mInterruptWord & kInterruptsAllowed) || host->userBreak(true) == 0)
        return 0;
    *mInterruptWord |= kInterrupted;
    return 1;
}

SaveAndRestoreXtCheck::SaveAndRestoreXtCheck() : mGlobals(kodbCurrentGlobals(kodbHostApplicationServices()))
{
    if (mGlobals)
        mSaved = mGlobals->xrefCheckFlag();
}

SaveAndRestoreXtCheck::~SaveAndRestoreXtCheck()
{
    if (mGlobals)
        mGlobals->setXrefCheckFlag(mSaved);
}
