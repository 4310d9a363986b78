// The backgrounds a viewport shows and leaves, and the sun it owns.

#include <kodb/database/core/database.h>
#include <kodb/entities/viewports/viewport.h>

#include "entities/viewports/viewport_imp.h"
#include "symbols/views/side_records.h"

// The new id is stored first and the old background is filed afterwards. An error from the filing
// therefore does not mean that the change was refused: the new background is already set.
Tarn::ErrorStatus KoDbViewport::setBackground(KoDbObjectId backgroundId)
{
    assertWriteEnabled();
    KoDbImpViewport& v = *viewportImp();
    const KoDbObjectId old = v.background;
    if (old == backgroundId)
        return Tarn::eOk;
    v.background = backgroundId;
    if (old.isNull())
        return Tarn::eOk;
    std::int32_t type = 0;
    if (const Tarn::ErrorStatus opened = kodb::drawableTypeOf(old, type); opened != Tarn::eOk)
        return opened;
    // The background a viewport leaves is kept, not erased, as the previous one of its kind.
    if (!database() || !(type == 0 || type == 5 || type == 6 || type == 7))
        return Tarn::eOk;
    (void)v.previousBackgrounds.load(*this);
    // The kind is set after the load and before the save, so that loaded data cannot replace it.
    v.previousBackgrounds.type = type;
    if (const Tarn::ErrorStatus saved = v.previousBackgrounds.save(*this); saved != Tarn::eOk)
        return saved;
    // Type 0 makes the callee read the kind from the old background itself, and the forced flag
    // ends up false.
    return setPreviousBackground(old, 0, false);
}

// Type 0 asks for the kind remembered last, which setBackground records. A kind without a slot
// gives a null id, not an error.
KoDbObjectId KoDbViewport::previousBackground(std::int32_t type) const
{
    kodb::PreviousBackgrounds& kept = viewportImp()->previousBackgrounds;
    (void)kept.load(*this);
    const int slot = kodb::PreviousBackgrounds::slotOfKind(type == 0 ? kept.type : type);
    return slot < 0 ? KoDbObjectId::kNull : kept.slots[static_cast<std::size_t>(slot)];
}

Tarn::ErrorStatus KoDbViewport::setPreviousBackground(KoDbObjectId backgroundId, std::int32_t type, bool forcedSwitch)
{
    assertWriteEnabled();
    KoDbImpViewport& v = *viewportImp();
    kodb::PreviousBackgrounds& kept = v.previousBackgrounds;
    kept.forced = forcedSwitch;
    // With type 0 the kind has to come from the background, so a null id is refused. With a kind
    // given, a null id is accepted and empties that slot.
    if (type == 0) {
        if (backgroundId.isNull())
            return Tarn::eNullObjectId;
        if (const Tarn::ErrorStatus opened = kodb::drawableTypeOf(backgroundId, type); opened != Tarn::eOk)
            return opened;
    }
    (void)kept.load(*this);
    // Set once more after the load, so that save writes the caller's value and not a loaded one.
    kept.forced = forcedSwitch;
    const int slot = kodb::PreviousBackgrounds::slotOfKind(type);
    if (slot < 0)
        return Tarn::eInvalidInput;
    KoDbObjectId& stored = kept.slots[static_cast<std::size_t>(slot)];
    // The old occupant counts as replaced only if it is neither the id now being stored nor the
    // background still on show. If slot A held X and X is the current background, storing Y there
    // leaves X in the dictionary.
    const KoDbObjectId replaced = stored != backgroundId && stored != v.background ? stored : KoDbObjectId();
    stored = backgroundId;
    // A failed save returns before the dictionary is touched, so no entry is removed for a change
    // that was not saved.
    if (const Tarn::ErrorStatus saved = kept.save(*this); saved != Tarn::eOk)
        return saved;
    // A background that the viewport keeps no more leaves the drawing's background dictionary; it stays itself.
    if (!replaced.isNull() && !replaced.isErased())
        kodb::removeFromBackgroundDictionary(database(), replaced);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbViewport::setPreviousBackground(KoDbObjectId backgroundId, std::int32_t type)
{
    return setPreviousBackground(backgroundId, type, false);
}

// Loads the kept backgrounds before answering, so a call made before any other reads the stored
// flag.
bool KoDbViewport::previousBackgroundForcedSwitch() const
{
    kodb::PreviousBackgrounds& kept = viewportImp()->previousBackgrounds;
    (void)kept.load(*this);
    return kept.forced;
}

Tarn::ErrorStatus KoDbViewport::setSun(KoDbObjectId& sunId, KoDbObject* sun, bool eraseOld)
{
    return kodb::adoptSun(*this, viewportImp()->sun, sunId, sun, eraseOld);
}

// The short form passes true for eraseOld.
Tarn::ErrorStatus KoDbViewport::setSun(KoDbObjectId& sunId, KoDbObject* sun)
{
    return setSun(sunId, sun, true);
}
