// What a save in an older format asks of dimensions: the arrow flips of formats without per-scale data go into the
// extended settings, and the two kinds that formats before 2007 lack are saved as a block of their exploded
// entities.

#include <kodb/annotation/dimensions/angular_dimension.h>
#include <kodb/annotation/dimensions/arc_dimension.h>
#include <kodb/annotation/dimensions/dimension_context_data.h>
#include <kodb/annotation/dimensions/radial_dimension.h>
#include <kodb/blocks/records/block_table.h>
#include <kodb/blocks/records/block_table_record.h>
#include <kodb/blocks/references/block_reference.h>
#include <kodb/database/core/database.h>
#include <kodb/database/objects/object_pointer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/entities/polylines/polyline.h>
#include <kodb/entities/polylines/polyline2d.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/dim_styles/dim_overrides.h>
#include <kodb/symbols/dim_styles/dim_style_table.h>
#include <kodb/symbols/dim_styles/dim_util.h>
#include <kodb/text/entities/mtext.h>

#include "annotation/dimensions/dimension_imp.h"
#include "database/entities/exploded_pieces.h"

#include <memory>

namespace {

constexpr KoDb::KoDbZsfVersion kFirstVersionWithKinds = KoDb::kZsf2007;
constexpr KoDb::KoDbZsfVersion kFirstVersionWithFlipsPerScale = KoDb::kZsf2010Beta;
constexpr std::int32_t kFlipped = 1;
constexpr std::int32_t kFirstFlipped = 1;
constexpr std::int32_t kSecondFlipped = 2;

struct ChainRelease
{
    void operator()(resbuf* chain) const { (void)koutRelRb(chain); }
};

// A piece goes into the block in a form the older formats know: a lightweight polyline as a two-dimensional one,
// an MText as its single-line texts.
Tarn::ErrorStatus appendPiece(KoDbBlockTableRecord& block, KoDbEntity* piece)
{
    KoDbObjectId id;
    if (auto* mtext = KoDbMText::cast(piece)) {
        KoArray<KoDbEntity*> lines;
        Tarn::ErrorStatus status = mtext->explode(lines);
        delete mtext;
        for (int i = 0; i < lines.length(); ++i) {
            if (status == Tarn::eOk)
                status = block.appendKoDbEntity(id, lines[i]);
            if (status == Tarn::eOk)
                (void)lines[i]->close();
            else
                delete lines[i];
        }
        return status;
    }
    if (auto* pline = KoDbPolyline::cast(piece)) {
        KoDb2dPolyline* older = nullptr;
        if (pline->convertTo(older, false) == Tarn::eOk && older) {
            delete pline;
            piece = older;
        }
    }
    const Tarn::ErrorStatus status = block.appendKoDbEntity(id, piece);
    if (status != Tarn::eOk) {
        delete piece;
        return status;
    }
    (void)piece->close();
    return Tarn::eOk;
}

// Puts the pieces into a new "*D" block and answers a reference to it at the origin; the pieces are taken over
// whatever happens.
Tarn::ErrorStatus blockOfPieces(KoDbDatabase* database, KoArray<KoDbEntity*>& pieces, KoDbBlockReference*& result)
{
    const auto dropFrom = [&](int first) {
        for (int i = first; i < pieces.length(); ++i)
            delete pieces[i];
    };
    KoDbBlockTable* table = nullptr;
    Tarn::ErrorStatus status = database ? database->getSymbolTable(table, KoDb::kForWrite) : Tarn::eNoDatabase;
    if (status != Tarn::eOk) {
        dropFrom(0);
        return status;
    }
    auto* block = new KoDbBlockTableRecord;
    (void)block->setName(u"*D");
    KoDbObjectId blockId;
    status = table->add(blockId, block);
    (void)table->close();
    if (status != Tarn::eOk) {
        delete block;
        dropFrom(0);
        return status;
    }
    for (int i = 0; i < pieces.length(); ++i) {
        status = appendPiece(*block, pieces[i]);
        if (status != Tarn::eOk) {
            dropFrom(i + 1);
            break;
        }
    }
    (void)block->close();
    if (status == Tarn::eOk)
        result = new KoDbBlockReference(KoGePoint3d(0, 0, 0), blockId);
    return status;
}

KoDbObject* decomposeForOlderFormat(const KoDbDimension& dimension, KoDb::KoDbZsfVersion version, bool handOver)
{
    if (static_cast<std::int32_t>(version) >= static_cast<std::int32_t>(kFirstVersionWithKinds))
        return nullptr;
    std::unique_ptr<resbuf, ChainRelease> xdata(handOver ? dimension.xData() : nullptr);
    KoArray<KoDbEntity*> pieces;
    if (dimension.explode(pieces) != Tarn::eOk || pieces.isEmpty()) {
        kodb::deletePieces(pieces);
        return nullptr;
    }
    KoDbBlockReference* reference = nullptr;
    if (blockOfPieces(dimension.database(), pieces, reference) != Tarn::eOk)
        return nullptr;
    if (xdata)
        (void)reference->setXData(xdata.get());
    return reference;
}

// The formats before version 22 name arrowhead overrides by block and know the fit and units only as the legacy
// DIMFIT and DIMUNIT (and an angular dimension its precision only as DIMDEC): where the dimension's differ from
// its style's, they join its overrides.
void downgradeOverridesForOlderFormat(KoDbDimension& dimension)
{
    std::int32_t styleDec = 4;
    std::int32_t styleUnit = 2;
    std::int32_t styleFit = 3;
    {
        KoDbObjectPointer<KoDbDimStyleTableRecord> style(dimension.dimensionStyle(), KoDb::kForRead);
        if (style.status() == Tarn::eOk) {
            styleDec = style->dimdec();
            styleUnit = KoDmUtil::dimunit(style->dimlunit(), style->dimfrac());
            styleFit = KoDmUtil::dimfit(style->dimatfit(), style->dimtmove());
        }
    }
    kodb::LegacyOverrides legacy;
    const bool angular =
        dimension.isKindOf(KoDb2LineAngularDimension::desc()) || dimension.isKindOf(KoDb3PointAngularDimension::desc());
    if (angular) {
        if (dimension.dimadec() != styleDec)
            legacy.dimdec = static_cast<std::int16_t>(dimension.dimadec());
    } else if (const std::int32_t unit = KoDmUtil::dimunit(dimension.dimlunit(), dimension.dimfrac());
               unit != styleUnit) {
        legacy.dimunit = static_cast<std::int16_t>(unit);
    }
    if (const std::int32_t fit = KoDmUtil::dimfit(dimension.dimatfit(), dimension.dimtmove()); fit != styleFit)
        legacy.dimfit = static_cast<std::int16_t>(fit);
    const bool upgraded = !dimension.isWriteEnabled() && dimension.upgradeOpen() == Tarn::eOk;
    const bool graphicsChanged = dimension.isModifiedGraphics();
    if (dimension.isWriteEnabled() && kodb::downgradeOverrides(&dimension, legacy) == Tarn::eOk && !graphicsChanged &&
        dimension.isModifiedGraphics()) {
        // The overrides say in the older form what the dimension shows already: no new layout is wanted.
        KoDbHostApplicationServices* host = kodbHostApplicationServices();
        if (host && host->prodcode() == KoDbHostApplicationServices::kDatabaseOnlyProductCode)
            kodbClearGraphicsModified(&dimension);
    }
    if (upgraded)
        (void)dimension.downgradeOpen();
}

} // namespace

KoDbObject* KoDbDimension::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId, bool& exchangeXData)
{
    KoDbObject* replacement = KoDbEntity::decomposeForSave(version, replaceId, exchangeXData);
    if (static_cast<std::int32_t>(version) >= static_cast<std::int32_t>(kFirstVersionWithFlipsPerScale))
        return replacement;
    if (KoDb::isPre2000Version(static_cast<std::int32_t>(version)))
        downgradeOverridesForOlderFormat(*this);
    // The pending flip (turn the arrow nearest the pick over at the next layout) and the arrows already flipped are
    // two settings: each is written only when set.
    const KoDbDimensionObjectContextData* data = dimensionImp()->currentData();
    const bool pending = data && data->isFlipArrow();
    const std::int32_t which =
        (getArrowFirstIsFlipped() ? kFirstFlipped : 0) | (getArrowSecondIsFlipped() ? kSecondFlipped : 0);
    if (!pending && which == 0)
        return replacement;
    // The flips are shown already: writing them down is no change of the graphics, which would lay the dimension
    // out again as the write ends and save a block and points that the drawing does not have.
    const bool upgraded = !isWriteEnabled() && upgradeOpen() == Tarn::eOk;
    const bool graphicsChanged = isModifiedGraphics();
    if (isWriteEnabled()) {
        if (pending)
            (void)kodbSetDimFlipArrow(this, kFlipped, false);
        if (which != 0)
            (void)kodbSetDimFlipArrowWhich(this, which, false);
    }
    if (!graphicsChanged && isModifiedGraphics())
        kodbClearGraphicsModified(this);
    if (upgraded)
        (void)downgradeOpen();
    return replacement;
}

KoDbObject* KoDbArcDimension::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                               bool& exchangeXData)
{
    const bool handOver = exchangeXData;
    if (KoDbObject* replacement = KoDbDimension::decomposeForSave(version, replaceId, exchangeXData))
        return replacement;
    replaceId.setNull();
    exchangeXData = handOver;
    return decomposeForOlderFormat(*this, version, handOver);
}

KoDbObject* KoDbRadialDimensionLarge::decomposeForSave(KoDb::KoDbZsfVersion version, KoDbObjectId& replaceId,
                                                       bool& exchangeXData)
{
    const bool handOver = exchangeXData;
    if (KoDbObject* replacement = KoDbDimension::decomposeForSave(version, replaceId, exchangeXData))
        return replacement;
    replaceId.setNull();
    exchangeXData = handOver;
    return decomposeForOlderFormat(*this, version, handOver);
}
