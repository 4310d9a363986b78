/*
 * Keeps a named UCS as a plane plus two lists, orthographic views and their base origins, and
 * moves that state to and from binary files, exchange files and legacy records. The public methods
 * reach it through stateOf. The lists are matched by index, so they must be cleared and extended
 * together; putBaseOrigin does the adding and keeps each view single. For files before kZsf2000
 * decomposeForSave packs plane and base origins into a round-trip section, which zsfInFields takes
 * back through takeUcsRoundTrip once the plane is read.
 */
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/symbols/views/ucs_table.h>

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/symbols/tables/symbol_names.h>
#include <kodb/symbols/views/legacy_view_records.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/round_trip.h"
#include "symbols/dim_styles/chain_builder.h"
#include "symbols/tables/messages.h"
#include "symbols/views/messages.h"
#include "symbols/views/side_records.h"
#include "symbols/views/view_records_imp.h"

#include <cmath>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbUCSTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12, .ztxName = u"UCS",
                         .appName = u"Plexibase Classes")

namespace {

// The groups of the base origins, after the record's plane: each view, then its origin. Round-trip data keep the
// origin under a group of its own.
enum Group : std::int16_t {
    kGroupBaseView = 71,
    kGroupBaseOrigin = 13,
    kGroupRoundTripBaseOrigin = 10,
};

// Each of the six orthographic views may have one base origin.
constexpr std::size_t kMostBaseOrigins = 6;

// The range test rests on the view enumerators running without gaps from kTopView to kRightView.
bool isView(std::int16_t view)
{
    return view >= KoDb::kTopView && view <= KoDb::kRightView;
}

} // namespace

/// A named UCS's own state: its plane and the base origins of its orthographic views.
class KoDbImpUCSTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpUCSTableRecord(KoDbUCSTableRecord* owner) : KoDbImpSymbolTableRecord(owner) {}

    std::int32_t reportNameChange(KoDbAuditInfo* audit, const char16_t* oldName, const char16_t* newName) const override
    {
        // The base class's count is kept, and a new name that breaks the naming rules adds one
        // line and one to the count.
        std::int32_t reported = KoDbImpSymbolTableRecord::reportNameChange(audit, oldName, newName);
        if (kodb::validateSymbolName(newName, nameRules()) != Tarn::eOk) {
            KoString line;
            kodb::reportAuditLine(audit, line.format(kodb::messageText(kodb::msg::invalidUcsName), newName).kwszPtr());
            ++reported;
        }
        return reported;
    }

    Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const override
    {
        // The cast below requires that the caller passed a KoDbLegacyUcsRecord. The plane is
        // copied only once the base class has succeeded; the base origins are not copied.
        const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::getLegacyRecord(record);
        if (base == Tarn::eOk)
            static_cast<KoDbLegacyUcsRecord&>(record).plane = plane;
        return base;
    }

    Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record) override
    {
        const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::setFromLegacyRecord(record);
        if (base == Tarn::eOk)
            plane = static_cast<const KoDbLegacyUcsRecord&>(record).plane;
        return base;
    }

    /// Stores a base origin for a view, replacing the one it has.
    void putBaseOrigin(std::int16_t view, const KoGePoint3d& origin)
    {
        // Replacing in place means that a repeated view never lengthens the lists: top, front, top
        // leaves two entries, with the last origin given for top.
        for (std::size_t at = 0; at < views.size(); ++at) {
            if (views[at] == view) {
                origins[at] = origin;
                return;
            }
        }
        views.push_back(view);
        origins.push_back(origin);
    }

    KoDbUcsPlane plane;
    std::vector<std::int16_t> views;
    std::vector<KoGePoint3d> origins;
};

namespace {

// The cast holds because the constructor installs this type as the implementation. Even a const
// record yields mutable state, so a method that changes it has to call assertWriteEnabled itself.
KoDbImpUCSTableRecord& stateOf(const KoDbUCSTableRecord& record)
{
    return *static_cast<KoDbImpUCSTableRecord*>(record.recordImp());
}

} // namespace

KoDbUCSTableRecord::KoDbUCSTableRecord() : KoDbSymbolTableRecord(new KoDbImpUCSTableRecord(this)) {}

KoDbUCSTableRecord::~KoDbUCSTableRecord() = default;

KoGePoint3d KoDbUCSTableRecord::origin() const
{
    return stateOf(*this).plane.origin();
}

KoGeVector3d KoDbUCSTableRecord::xAxis() const
{
    return stateOf(*this).plane.xAxis();
}

KoGeVector3d KoDbUCSTableRecord::yAxis() const
{
    return stateOf(*this).plane.yAxis();
}

Tarn::ErrorStatus KoDbUCSTableRecord::setOrigin(const KoGePoint3d& origin)
{
    assertWriteEnabled();
    return stateOf(*this).plane.setOrigin(origin);
}

Tarn::ErrorStatus KoDbUCSTableRecord::setXAxis(const KoGeVector3d& axis)
{
    assertWriteEnabled();
    return stateOf(*this).plane.setXAxis(axis);
}

Tarn::ErrorStatus KoDbUCSTableRecord::setYAxis(const KoGeVector3d& axis)
{
    assertWriteEnabled();
    return stateOf(*this).plane.setYAxis(axis);
}

const KoDbUcsPlane& KoDbUCSTableRecord::plane() const
{
    return stateOf(*this).plane;
}

void KoDbUCSTableRecord::setPlane(const KoDbUcsPlane& plane)
{
    assertWriteEnabled();
    stateOf(*this).plane = plane;
}

// A view without a base origin gives a default-constructed point, which the caller cannot tell
// from a stored point of the same value.
KoGePoint3d KoDbUCSTableRecord::ucsBaseOrigin(KoDb::OrthographicView view) const
{
    const KoDbImpUCSTableRecord& state = stateOf(*this);
    // The test looks at the value before the decrement: with two entries the body sees 1, then 0,
    // and an empty list never enters it.
    for (std::size_t at = state.views.size(); at-- > 0;) {
        if (state.views[at] == view)
            return state.origins[at];
    }
    return KoGePoint3d();
}

Tarn::ErrorStatus KoDbUCSTableRecord::setUcsBaseOrigin(const KoGePoint3d& origin, KoDb::OrthographicView view)
{
    if (!isView(view))
        return Tarn::eInvalidInput;
    assertWriteEnabled();
    stateOf(*this).putBaseOrigin(view, origin);
    return Tarn::eOk;
}

std::int32_t KoDbUCSTableRecord::baseOriginCount() const
{
    return static_cast<std::int32_t>(stateOf(*this).views.size());
}

Tarn::ErrorStatus KoDbUCSTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    // A null classId is allowed; nothing is stored and the result is still eOk.
    if (classId)
        *classId = kodb::platform::Guid{0x0F72D6B8, 0x8E15, 0x4C3A, {0xB9, 0x40, 0x2C, 0x97, 0x6A, 0xD3, 0x58, 0x0E}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbUCSTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpUCSTableRecord& state = stateOf(*this);
    (void)state.plane.zsfOutUCSRec(filer);
    // The pairs carry no tags, so their count goes first and tells zsfInFields how many to read.
    // Two views give count, view, origin, view, origin.
    if (kodb::zsfVersionOf(filer) >= KoDb::kZsf2000) {
        (void)filer->writeInt16(static_cast<std::int16_t>(state.views.size()));
        for (std::size_t at = 0; at < state.views.size(); ++at) {
            (void)filer->writeInt16(state.views[at]);
            (void)filer->writePoint3d(state.origins[at]);
        }
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbUCSTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpUCSTableRecord& state = stateOf(*this);
    // The lists are emptied first because the steps below only add or replace; reading into a used
    // record would otherwise keep its former views.
    state.views.clear();
    state.origins.clear();
    if (state.plane.zsfInUCSRec(filer) != Tarn::eOk)
        return filer->filerStatus();
    if (kodb::zsfVersionOf(filer) < KoDb::kZsf2000) {
        // The older file kept the newer fields in the record's round-trip section.
        if (filer->isFileFiler())
            takeUcsRoundTrip(*this, true);
        return filer->filerStatus();
    }
    std::int16_t count = 0;
    if (filer->readInt16(&count) != Tarn::eOk)
        return filer->filerStatus();
    // Six views can have a base origin each: a file that claims more, or another view, is damaged.
    if (count < 0 || static_cast<std::size_t>(count) > kMostBaseOrigins) {
        filer->setFilerStatus(Tarn::eFilerError);
        return Tarn::eFilerError;
    }
    for (std::int16_t index = 0; index < count; ++index) {
        std::int16_t view = 0;
        KoGePoint3d origin;
        if (filer->readInt16(&view) != Tarn::eOk || filer->readPoint3d(&origin) != Tarn::eOk)
            return filer->filerStatus();
        // An unknown view ends the read with an error, and the pairs stored before it remain in
        // the record.
        if (!isView(view)) {
            filer->setFilerStatus(Tarn::eFilerError);
            return Tarn::eFilerError;
        }
        // A file that repeats a view ends with fewer entries than its count says.
        state.putBaseOrigin(view, origin);
    }
    return filer->filerStatus();
}

KoDbObject* KoDbUCSTableRecord::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                 bool& exchangeXData)
{
    KoDbObject* standIn = KoDbSymbolTableRecord::decomposeForSave(version, replaceId, exchangeXData);
    if (version >= KoDb::kZsf2000)
        return standIn;
    const KoDbImpUCSTableRecord& state = stateOf(*this);
    kodb::ChainBuilder chain;
    // The plane must open the chain, because takeUcsRoundTrip reads it first and looks for base
    // origins in what follows. If it cannot be added, no section is stored.
    if (!kodb::appendChain(chain, state.plane.decomposeForSaveUCSRec()))
        return standIn;
    for (std::size_t at = 0; at < state.views.size(); ++at) {
        const KoGePoint3d& origin = state.origins[at];
        // These are the values of kGroupBaseView and kGroupRoundTripBaseOrigin, which
        // takeUcsRoundTrip compares against, so both places must change together.
        chain.integer(71, state.views[at]);
        chain.point(10, origin.x, origin.y, origin.z);
    }
    kodb::putRoundTripSection(*this, u"UCS", chain);
    return standIn;
}

// Takes the UCS section from the record and, with apply set, restores the plane and base origins
// from it. With apply false the section is taken and released unused.
void takeUcsRoundTrip(KoDbUCSTableRecord& record, bool apply)
{
    resbuf* chain = nullptr;
    if (KoXrecRoundTrip::yankSection(chain, &record, u"UCS") != KoXrecRoundTrip::eOk)
        return;
    // rest points into this chain further down, so the owner has to live until the loop is done.
    resbufPointer owned(chain);
    if (!apply)
        return;
    KoDbImpUCSTableRecord& state = stateOf(record);
    // Reading into a local plane leaves the record's own state unchanged when the chain turns out
    // malformed.
    KoDbUcsPlane plane;
    const resbuf* rest = nullptr;
    if (plane.zsfInRoundTripUCSRec(chain, &rest) != Tarn::eOk)
        return;
    state.plane = plane;
    state.views.clear();
    state.origins.clear();
    // Goes two groups at a time and stops at the first pair that does not fit. For 71, 10, 71 one
    // origin is stored and the last 71, having no partner, is ignored.
    for (const resbuf* at = rest; at && at->rbnext && state.views.size() < kMostBaseOrigins; at = at->rbnext->rbnext) {
        if (at->restype != kGroupBaseView || at->rbnext->restype != kGroupRoundTripBaseOrigin ||
            !isView(at->resval.rint))
            break;
        state.putBaseOrigin(at->resval.rint, KoGePoint3d(at->rbnext->resval.rpoint[0], at->rbnext->resval.rpoint[1],
                                                         at->rbnext->resval.rpoint[2]));
    }
}

Tarn::ErrorStatus KoDbUCSTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    // A dependent record is refused only for a file filer; other filer types still receive its
    // fields.
    if (isDependent() && filer->filerType() == KoDb::kFileFiler)
        return Tarn::eXRefDependent;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpUCSTableRecord& state = stateOf(*this);
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbUCSTableRecord");
    (void)filer->writeString(kodb::ztx::kSymbolName, state.name());
    (void)filer->writeInt16(kodb::ztx::kSymbolFlags, state.legacyFlags());
    (void)state.plane.ztxOutUCSRec(filer);
    if (kodb::ztxVersionOf(filer) >= KoDb::kZsf2000) {
        for (std::size_t at = 0; at < state.views.size(); ++at) {
            (void)filer->writeInt16(kGroupBaseView, state.views[at]);
            (void)filer->writePoint3d(kGroupBaseOrigin, state.origins[at], 16);
        }
    }
    return filer->filerStatus();
}

namespace {

// Tests unit length and a right angle, each within 1e-6. For x = (1, 0, 0) and y = (0.001, 1, 0)
// both lengths pass, the second being about 1.0000005, but the dot product of 0.001 fails.
bool axesAreSound(const KoGeVector3d& x, const KoGeVector3d& y)
{
    const double dot = x.dotProduct(y);
    return std::fabs(x.length() - 1.0) < 1e-6 && std::fabs(y.length() - 1.0) < 1e-6 && dot > -1e-6 && dot < 1e-6;
}

} // namespace

Tarn::ErrorStatus KoDbUCSTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    KoDbImpUCSTableRecord& state = stateOf(*this);
    state.views.clear();
    state.origins.clear();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    if (!filer->atSubclassData(u"KoDbUCSTableRecord"))
        return filer->filerStatus();
    bool named = false;
    bool flagged = false;
    // Groups may come in any order, except that an origin must directly follow its view. Name and
    // flags are therefore just noted here and demanded after the loop.
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case kodb::ztx::kSymbolName:
            if (kodb::setNameFromZtx(state, filer, item.resval.rstring ? item.resval.rstring : u"", 0,
                                     kodb::msg::invalidUcsRecordName, false) != Tarn::eOk)
                return filer->filerStatus();
            named = true;
            break;
        case kodb::ztx::kSymbolFlags:
            // The mask lets a single bit through: flags of 0x70 are stored as 0x10.
            state.setLegacyFlags(static_cast<std::uint8_t>(item.resval.rint & 0x10));
            flagged = true;
            break;
        case kGroupBaseView: {
            // The view's origin is the group that follows. Views are distinct, so six at most are kept.
            const std::int16_t view = item.resval.rint;
            resbuf origin{};
            if (filer->readResBuf(&origin) != Tarn::eOk)
                return filer->filerStatus();
            if (!isView(view)) {
                filer->setError(Tarn::eFilerError, u"Bad orthographic view:%d", view);
                return filer->filerStatus();
            }
            state.putBaseOrigin(view,
                                KoGePoint3d(origin.resval.rpoint[0], origin.resval.rpoint[1], origin.resval.rpoint[2]));
            break;
        }
        // The plane answers a code it does not know with eInvalidZtxCode. That result is dropped,
        // so a foreign group is skipped without failing the record.
        default: (void)state.plane.ztxInUCSRec(filer, item); break;
        }
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The axes arrive as separate groups, so they can be judged only after the loop, and only if
    // name and flags were both found.
    if (kodb::requireNameAndFlags(filer, named, flagged, u"KoDbUCSTableRecord") == Tarn::eOk) {
        KoGePoint3d origin;
        KoGeVector3d x;
        KoGeVector3d y;
        (void)state.plane.getUcs(origin, x, y);
        if (!axesAreSound(x, y))
            filer->setError(Tarn::eBadUCS, kodb::messageText(kodb::msg::badUcsAxes), state.name());
    }
    return filer->filerStatus();
}
