// The filing and listing of a frame. The location and direction filed with the frame are those of its default
// scale; the other scales are objects of their own in the extension dictionary.

#include <kodb/database/core/database.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/formatting/fmtout.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/legacy/coordinate_systems.h>
#include <kodb/geometry/linear/context.h>
#include <kodb/objects/scales/annotation_scale.h>
#include <kodb/objects/scales/annotative.h>
#include <kodb/objects/scales/context_data_iterators.h>
#include <kodb/objects/scales/object_context_data.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>

#include "annotation/dimensions/messages.h"
#include "annotation/leaders/fcf_imp.h"
#include "annotation/leaders/messages.h"
#include "database/filers/exchange/shared_group_codes.h"
#include "objects/scales/context_data_filing.h"

#include <memory>

namespace {

// Files a frame to and from the drawing and exchange formats and prints its listing. The drawing
// form is an untagged sequence, so its writer and reader must keep the same order and the same
// branches on filer kind and version; the exchange form goes by group codes instead. Text, style
// and normal are read into the frame itself, location and direction into its per-scale data. A
// read that succeeds ends in setMustRefresh, because the style values cached before it may no
// longer apply.
enum Group : std::int16_t {
    kGroupText = 1,
    kGroupStyle = 3,
    kGroupLocation = 10,
    kGroupDirection = 11,
    kGroupNormal = 210,
};

bool isBefore2000(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
    KoDb::MaintenanceReleaseVersion maintenance = KoDb::kMReleaseCurrent;
    // A filer that cannot tell its version counts as older than 2000. Writer and reader both
    // decide through this function and so agree on the layout.
    return filer->zsfVersion(version, maintenance) != Tarn::eOk || version < KoDb::kZsf2000;
}

} // namespace

// The frame's overrides travel in its extended data with every filer, so that no copy of the style's values is
// filed with it: the flag that would announce one is always false.
Tarn::ErrorStatus KoDbFcf::zsfOutFields(KoDbZsfFiler* filer) const
{
    // The entity's fields are written while the argument is evaluated, hence before the context
    // data. The reader nests its calls in the same way.
    if (const Tarn::ErrorStatus status = kodb::zsfOutContextData(this, filer, KoDbEntity::zsfOutFields(filer));
        status != Tarn::eOk)
        return status;
    const KoDbImpFcf& f = *fcfImp();
    // Filers that are not file filers, such as those for undo, get the flag and a style id ahead
    // of the common fields. The style id is thus written twice for them, and the reader takes
    // both.
    if (!filer->isFileFiler()) {
        (void)filer->writeBool(false);
        (void)filer->writeHardPointerId(f.dimensionStyle);
    }
    // The older layout has a 16-bit integer before the style id and two reals after it. They carry
    // only zeros, but without them each later field would be read from the wrong place.
    const bool old = isBefore2000(filer);
    if (old)
        (void)filer->writeInt16(0);
    (void)filer->writeHardPointerId(f.dimensionStyle);
    if (old) {
        (void)filer->writeDouble(0.0);
        (void)filer->writeDouble(0.0);
    }
    // Taking the default scale's data keeps the filed placement independent of whichever scale is
    // current at the time.
    const KoDbFcfObjectContextData* data = f.defaultData();
    (void)filer->writePoint3d(data ? data->location() : KoGePoint3d::kOrigin);
    (void)filer->writeVector3d(data ? data->horizontal() : KoGeVector3d::kXAxis);
    (void)filer->writeVector3d(f.normal);
    (void)filer->writeString(f.text.c_str());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFcf::zsfInFields(KoDbZsfFiler* filer)
{
    Tarn::ErrorStatus status =
        kodb::zsfInContextData(this, filer, kodb::ContextExtension::kRequired, KoDbEntity::zsfInFields(filer));
    if (status != Tarn::eOk)
        return status;
    KoDbImpFcf& f = *fcfImp();
    // One local receives both copies of the style id; the second read, common to every filer,
    // decides.
    KoDbHardPointerId style;
    if (!filer->isFileFiler()) {
        bool recordFollows = false;
        (void)filer->readBool(&recordFollows);
        // A true flag would announce a style record that this reader does not take apart, so the
        // position of the fields after it would be unknown.
        if (recordFollows)
            return Tarn::eZsfObjectImproperlyRead;
        (void)filer->readHardPointerId(&style);
    }
    const bool old = isBefore2000(filer);
    std::int16_t unusedCode = 0;
    double unused = 0.0;
    if (old)
        (void)filer->readInt16(&unusedCode);
    (void)filer->readHardPointerId(&style);
    if (old) {
        (void)filer->readDouble(&unused);
        (void)filer->readDouble(&unused);
    }
    KoGePoint3d location;
    KoGeVector3d direction;
    KoGeVector3d normal;
    KoString text;
    (void)filer->readPoint3d(&location);
    (void)filer->readVector3d(&direction);
    (void)filer->readVector3d(&normal);
    (void)filer->readString(text);
    // Style, normal, text and placement reach the frame only after the whole sequence was read
    // without an error.
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    f.dimensionStyle = style;
    // A zero-length normal has no direction, so the Z axis replaces it. Others are brought to unit
    // length: (0, 0, 2) becomes (0, 0, 1).
    f.normal = normal.isZeroLength() ? KoGeVector3d::kZAxis : normal.normal();
    f.text = text.kwszPtr() ? text.kwszPtr() : u"";
    // The default scale receives the placement, as the counterpart of the data that zsfOutFields
    // writes.
    if (KoDbFcfObjectContextData* data = f.defaultData()) {
        (void)data->setLocation(location);
        (void)data->setHorizontal(direction.isZeroLength() ? KoGeVector3d::kXAxis : direction);
    }
    if (filer->isUndoFiler())
        f.styleDataStale = true;
    // This flag is not in the filed sequence, so it is reset rather than left at its value from
    // before the read.
    f.showAllScales = false;
    return f.setMustRefresh(Tarn::eOk);
}

Tarn::ErrorStatus KoDbFcf::ztxOutFields(KoDbZtxFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpFcf& f = *fcfImp();
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbFcf");
    // The style goes out by name, and ztxInFields looks that name up in the style table. A style
    // that cannot be opened or named ends the writing with its status.
    if (f.dimensionStyle.isValid()) {
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(f.dimensionStyle, KoDb::kForRead);
        if (style.status() != Tarn::eOk)
            return style.status();
        const char16_t* name = nullptr;
        if (const Tarn::ErrorStatus named = style->getName(name); named != Tarn::eOk)
            return named;
        (void)filer->writeString(kGroupStyle, name ? name : u"");
    }
    (void)filer->writePoint3d(kGroupLocation, location());
    (void)filer->writeString(kGroupText, f.text.c_str());
    // A normal along Z, like a direction along X below, is left out unless the filer asks for
    // default values. The reader then keeps what the frame already holds.
    if (filer->includesDefaultValues() || !f.normal.isEqualTo(KoGeVector3d::kZAxis))
        (void)filer->writeVector3d(kGroupNormal, f.normal);
    if (filer->includesDefaultValues() || !direction().isEqualTo(KoGeVector3d::kXAxis))
        (void)filer->writeVector3d(kGroupDirection, direction());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbFcf::ztxInFields(KoDbZtxFiler* filer)
{
    const Tarn::ErrorStatus status = KoDbEntity::ztxInFields(filer);
    if (status != Tarn::eOk || !filer->atSubclassData(u"KoDbFcf"))
        return filer->filerStatus();
    // The scales' data are not reloaded from the extension dictionary while the record is read into them.
    KoDbObjectContextDataRefresher refresher(this, KoString(u"KODB_ANNOTATIONSCALES"));
    KoDbImpFcf& f = *fcfImp();
    KoDbFcfObjectContextData* data = f.currentData();
    // A frame being read may not belong to a drawing yet; the filer's drawing then supplies the
    // style table.
    KoDbDatabase* drawing = database() ? database() : filer->database();
    // Remembers whether the record brought a normal, which settles after the loop whether normal
    // or direction gives way.
    bool normalRead = false;
    resbuf item{};
    while (filer->readResBuf(&item) == Tarn::eOk) {
        const KoGePoint3d point(item.resval.rpoint[0], item.resval.rpoint[1], item.resval.rpoint[2]);
        switch (item.restype) {
        case kGroupText: f.text = item.resval.rstring ? item.resval.rstring : u""; break;
        case kGroupStyle: {
            // Cleared first, so that an unknown name or a missing drawing leaves no style instead
            // of the earlier one.
            f.dimensionStyle = KoDbObjectId::kNull;
            KoDbDimStyleTable* styles = nullptr;
            if (drawing && drawing->getSymbolTable(styles, KoDb::kForRead) == Tarn::eOk) {
                KoDbObjectId named;
                if (styles->getAt(item.resval.rstring, named) == Tarn::eOk)
                    f.dimensionStyle = named;
                (void)styles->close();
            }
            break;
        }
        case kGroupLocation:
            if (data)
                (void)data->setLocation(point);
            break;
        case kGroupDirection:
            if (data)
                (void)data->setHorizontal(point.asVector());
            break;
        case kGroupNormal:
            f.normal = point.asVector().normal();
            normalRead = true;
            break;
        // Unknown groups are passed over here, whereas the per-scale data refuse them.
        default: break;
        }
    }
    // The direction has to lie in the plane of the normal. Without a normal in the record the
    // direction wins: for direction (0, 0, 1) and a held normal (0, 0, 1), a new normal
    // perpendicular to the direction is derived. If the record did bring a normal, that one stays
    // and the direction is replaced.
    if (data && !data->horizontal().isPerpendicularTo(f.normal)) {
        if (!normalRead)
            f.normal = data->horizontal().perpVector().normal();
        else
            (void)data->setHorizontal(f.normal.perpVector());
        // The adjusted pair is tested once more, and a record whose vectors still do not fit is
        // refused.
        if (!data->horizontal().isPerpendicularTo(f.normal))
            return Tarn::eInvalidInput;
    }
    return f.setMustRefresh(filer->filerStatus());
}

// The location in the current UCS, the text, the overrides of the style and the annotation scale.
void KoDbFcf::list() const
{
    KoDbEntity::list();
    const KoGePoint3d at = location();
    double point[3] = {at.x, at.y, at.z};
    // Source and target are the same array, so the point is converted in place before it is
    // printed.
    cvwtu(point, point);
    (void)aprintf(kodb::messageText(kodb::msg::listFcfLocation), point[0], point[1], point[2]);
    (void)aprintf(kodb::messageText(kodb::msg::listFcfText), fcfImp()->text.c_str());
    // The overrides live in the extended data, so a frame without any has none to list. The
    // drawing is needed as well, to turn the values into text.
    if (database() && resbufPointer(xData(nullptr)).get()) {
        (void)aprintf(kodb::messageText(kodb::msg::listOverrides));
        const KoDmOverrideProps overrides(this);
        for (const auto& [code, value] : overrides.values()) {
            const KoDmProperty property(code, value);
            (void)aprintf(u"\t%-12s%-20s\n", property.name(), property.valueString(database()).c_str());
        }
    }
    // The listing of a frame that is not annotative ends here, since the scale name below applies
    // only to annotative ones.
    if (!kodbAnnotative(this)) {
        (void)aprintf(kodb::messageText(kodb::msg::listFcfNotAnnotative));
        return;
    }
    (void)aprintf(kodb::messageText(kodb::msg::listFcfAnnotative));
    KoString name;
    // The scale line is left out when there are no data, no context or no name. The context is
    // held in a unique_ptr, which deletes it after printing.
    if (const KoDbFcfObjectContextData* data = fcfImp()->currentData())
        if (const std::unique_ptr<KoDbObjectContext> scale(data->context()); scale && scale->getName(name) == Tarn::eOk)
            (void)aprintf(kodb::messageText(kodb::msg::listFcfScale), name.kwszPtr());
}
