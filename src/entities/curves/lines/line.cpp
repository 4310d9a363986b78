// The line: construction, its values and its identity.

#include <kodb/entities/curves/line.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>

#include "database/entities/thickness_accessors.h"
#include "entities/curves/lines/line_imp.h"

#include <memory>
#include <mutex>
#include <unordered_map>

KORX_CONS_DEFINE_MEMBERS(KoDbLine, KoDbCurve, .drawingVersion = KoDb::kZsfR12, .ztxName = u"LINE",
                         .appName = u"Plexibase Classes")

namespace {

// The grips' application data of the lines that hold some, by the list that stands for them in the line. Thread
// rule: the map is changed and searched under its lock; the data of one line are used by the thread that holds the
// line. Made once and never destroyed, as lines may still be deleted while the process's statics go.
struct HandedOutGrips
{
    std::mutex lock;
    std::unordered_map<const KoGripLineAppDataList*, std::unique_ptr<KoGripLineAppDataList::Data>> byList;
};

HandedOutGrips& handedOutGrips()
{
    // Thread rule: made once on first use, as C++ makes function statics; its users take its lock.
    static HandedOutGrips* grips = new HandedOutGrips;
    return *grips;
}

} // namespace

KoGripLineAppDataList::Data& KoGripLineAppDataList::made()
{
    HandedOutGrips& grips = handedOutGrips();
    std::lock_guard guard(grips.lock);
    std::unique_ptr<Data>& data = grips.byList[this];
    if (!data)
        data = std::make_unique<Data>();
    mHeld = true;
    return *data;
}

KoGripLineAppDataList::Data* KoGripLineAppDataList::held() const
{
    if (!mHeld)
        return nullptr;
    HandedOutGrips& grips = handedOutGrips();
    std::lock_guard guard(grips.lock);
    const auto found = grips.byList.find(this);
    return found == grips.byList.end() ? nullptr : found->second.get();
}

void KoGripLineAppDataList::letGo() noexcept
{
    std::unique_ptr<Data> data;
    {
        HandedOutGrips& grips = handedOutGrips();
        std::lock_guard guard(grips.lock);
        if (const auto found = grips.byList.find(this); found != grips.byList.end()) {
            data = std::move(found->second);
            grips.byList.erase(found);
        }
    }
    mHeld = false;
    // The data go outside the lock.
}

KoDbImpLine::KoDbImpLine(KoDbLine* line) : KoDbImpEntity(line) {}

std::int16_t KoDbImpLine::tcode() const
{
    return line()->isA() == KoDbLine::desc() ? 1 : 26;
}

KoDbLine* KoDbImpLine::cloneWithEnds(const KoGePoint3d& newStart, const KoGePoint3d& newEnd) const
{
    KoDbLine* copy = KoDbLine::cast(line()->clone());
    if (!copy)
        return nullptr;
    auto* made = static_cast<KoDbImpLine*>(copy->imp());
    made->start = newStart;
    made->end = newEnd;
    return copy;
}

KoDbLine::KoDbLine() : KoDbCurve(new KoDbImpLine(this)) {}

KoDbLine::KoDbLine(const KoGePoint3d& start, const KoGePoint3d& end) : KoDbLine()
{
    lineImp()->start = start;
    lineImp()->end = end;
}

KoDbLine::KoDbLine(KoDbImpLine* imp) : KoDbCurve(imp) {}

KoDbLine::~KoDbLine() = default;

KoDbImpLine* KoDbLine::lineImp() const
{
    return static_cast<KoDbImpLine*>(imp());
}

KoGePoint3d KoDbLine::startPoint() const
{
    return lineImp()->start;
}

Tarn::ErrorStatus KoDbLine::setStartPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    lineImp()->start = point;
    return Tarn::eOk;
}

KoGePoint3d KoDbLine::endPoint() const
{
    return lineImp()->end;
}

Tarn::ErrorStatus KoDbLine::setEndPoint(const KoGePoint3d& point)
{
    assertWriteEnabled();
    lineImp()->end = point;
    return Tarn::eOk;
}

KODB_ENTITY_THICKNESS(KoDbLine, lineImp)

KoGeVector3d KoDbLine::normal() const
{
    return lineImp()->normalVector();
}

Tarn::ErrorStatus KoDbLine::setNormal(const KoGeVector3d& normal)
{
    if (normal.lengthSqrd() < 1e-10)
        return Tarn::eDegenerateGeometry;
    assertWriteEnabled();
    lineImp()->setNormalVector(normal);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::reverseCurve()
{
    assertWriteEnabled();
    std::swap(lineImp()->start, lineImp()->end);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0x4BD03680, 0x3C0F, 0x4501, {0xAF, 0xF7, 0x3D, 0x00, 0x85, 0x86, 0x91, 0x7F}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbLine::explode(KoArray<KoDbEntity*>&) const
{
    return Tarn::eNotApplicable;
}

double KoDbLine::drawnThickness() const
{
    return lineImp()->thickness();
}

KODB_ENTITY_SHADOWS_NEED_THICKNESS(KoDbLine)
