/*
 * Reads and sets the font names, point sizes and text sizes in an OLE frame's state object, and
 * builds a new frame around an item inside a block. The getters first refresh the one property
 * from the frame's extended data, by its key, and then read the field; the setters store the field
 * and write the whole property block again. A new property should go through the same helpers, so
 * that field and extended data stay in step.
 */
#include <kodb/attachments/ole/ole_frame.h>

#include <kodb/blocks/records/block_table_record.h>
#include <kodb/database/objects/open.h>
#include <kodb/foundation/basics/fatal.h>

#include "attachments/ole/ole_frame_imp.h"

namespace {

// The member pointer selects the field and the key names the same property in the extended data,
// so the two must match. On a null frame, value is left as it was.
template <typename Field>
Tarn::ErrorStatus getField(const KoDbOle2Frame* frame, Field KoDbImpOle2Frame::*field, std::int16_t key, Field& value)
{
    if (!frame || !frame->imp())
        return Tarn::eNullEntityPointer;
    kodb::refreshOleProperty(*frame, key);
    value = KoDbImpOle2Frame::of(frame)->*field;
    return Tarn::eOk;
}

// Takes no key, since the rewrite covers the whole block. Values are not range-checked, so zero
// and negative sizes are stored too.
template <typename Field>
Tarn::ErrorStatus setField(KoDbOle2Frame* frame, Field KoDbImpOle2Frame::*field, const Field& value)
{
    if (!frame || !frame->imp())
        return Tarn::eNullEntityPointer;
    frame->assertWriteEnabled();
    KoDbImpOle2Frame::of(frame)->*field = value;
    kodb::rewriteOlePropertyBlock(*frame);
    return Tarn::eOk;
}

// The name comes from the string kept in the frame: the caller must not free it or count on it
// after that name is next set or refreshed.
Tarn::ErrorStatus getName(const KoDbOle2Frame* frame, KoString KoDbImpOle2Frame::*field, std::int16_t key,
                          const char16_t*& name)
{
    if (!frame || !frame->imp())
        return Tarn::eNullEntityPointer;
    kodb::refreshOleProperty(*frame, key);
    name = (KoDbImpOle2Frame::of(frame)->*field).kwszPtr();
    return Tarn::eOk;
}

Tarn::ErrorStatus setName(KoDbOle2Frame* frame, KoString KoDbImpOle2Frame::*field, const char16_t* name)
{
    // A null name is stored as an empty one. The explicit KoString is needed because setField
    // deduces its type from both the field and the value.
    return setField(frame, field, KoString(name ? name : u""));
}

} // namespace

Tarn::ErrorStatus kodbOleGetSelectedFontName(const KoDbOle2Frame* frame, const char16_t*& name)
{
    return getName(frame, &KoDbImpOle2Frame::selectedFontName, 3, name);
}

Tarn::ErrorStatus kodbOleSetSelectedFontName(KoDbOle2Frame* frame, const char16_t* name)
{
    return setName(frame, &KoDbImpOle2Frame::selectedFontName, name);
}

Tarn::ErrorStatus kodbOleGetSelectedFontPointSize(const KoDbOle2Frame* frame, std::int32_t& size)
{
    return getField(frame, &KoDbImpOle2Frame::selectedFontPointSize, std::int16_t{90}, size);
}

Tarn::ErrorStatus kodbOleSetSelectedFontPointSize(KoDbOle2Frame* frame, std::int32_t size)
{
    return setField(frame, &KoDbImpOle2Frame::selectedFontPointSize, size);
}

Tarn::ErrorStatus kodbOleGetSelectedTextSizeInTarnUnits(const KoDbOle2Frame* frame, double& size)
{
    return getField(frame, &KoDbImpOle2Frame::selectedTextSize, std::int16_t{43}, size);
}

Tarn::ErrorStatus kodbOleSetSelectedTextSizeInTarnUnits(KoDbOle2Frame* frame, double size)
{
    return setField(frame, &KoDbImpOle2Frame::selectedTextSize, size);
}

Tarn::ErrorStatus kodbOleGetOriginalSelectedFontName(const KoDbOle2Frame* frame, const char16_t*& name)
{
    return getName(frame, &KoDbImpOle2Frame::originalSelectedFontName, 4, name);
}

Tarn::ErrorStatus kodbOleSetOriginalSelectedFontName(KoDbOle2Frame* frame, const char16_t* name)
{
    return setName(frame, &KoDbImpOle2Frame::originalSelectedFontName, name);
}

Tarn::ErrorStatus kodbOleGetOriginalSelectedFontPointSize(const KoDbOle2Frame* frame, std::int32_t& size)
{
    return getField(frame, &KoDbImpOle2Frame::originalSelectedFontPointSize, std::int16_t{91}, size);
}

Tarn::ErrorStatus kodbOleSetOriginalSelectedFontPointSize(KoDbOle2Frame* frame, std::int32_t size)
{
    return setField(frame, &KoDbImpOle2Frame::originalSelectedFontPointSize, size);
}

Tarn::ErrorStatus kodbOleGetOriginalSelectedTextSizeInTarnUnits(const KoDbOle2Frame* frame, double& size)
{
    return getField(frame, &KoDbImpOle2Frame::originalSelectedTextSize, std::int16_t{44}, size);
}

Tarn::ErrorStatus kodbOleSetOriginalSelectedTextSizeInTarnUnits(KoDbOle2Frame* frame, double size)
{
    return setField(frame, &KoDbImpOle2Frame::originalSelectedTextSize, size);
}

Tarn::ErrorStatus kodbiCreateOle2Object(const KoDbOleClientItem* item, KoDbDatabase* database, KoDbObjectId owner,
                                        KoDbObjectId layerId, KoDbOle2Frame*& frame)
{
    frame = nullptr;
    if (!item || !database || owner.isNull() || layerId.isNull())
        return Tarn::eInvalidInput;
    auto* made = new KoDbOle2Frame;
    // No database owns the frame until the append succeeds, so the failure paths up to there
    // delete it.
    Tarn::ErrorStatus status = made->setLayer(layerId, true, false);
    if (status != Tarn::eOk) {
        delete made;
        return status;
    }
    KoDbBlockTableRecord* block = nullptr;
    status = kodbOpenKoDbObject(block, owner, KoDb::kForWrite);
    if (status != Tarn::eOk) {
        delete made;
        return status;
    }
    KoDbObjectId id;
    status = block->appendKoDbEntity(id, made);
    // Closed before the append's status is looked at, so that the block does not stay open when
    // the append failed.
    if (block->close() != Tarn::eOk)
        KODB_FATAL();
    if (status != Tarn::eOk) {
        delete made;
        return status;
    }
    status = made->setOleClientItem(item);
    // By now the frame belongs to the database and may not be deleted, so a failure erases and
    // closes it.
    if (status != Tarn::eOk) {
        (void)made->erase();
        (void)made->close();
        return status;
    }
    // The frame is handed over still open, and the caller has to close it.
    frame = made;
    return Tarn::eOk;
}
