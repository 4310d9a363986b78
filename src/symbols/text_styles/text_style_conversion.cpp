// Between the graphics text style and the text style records of a database.

#include <kodb/database/core/database.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/platform/clock/clock.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "symbols/text_styles/text_style_font.h"

#include <cstdio>
#include <memory>
#include <new>
#include <random>

namespace {

// Releases the typeface that KoDbTextStyleTableRecord::font allocates. A typeface from
// KoGiTextStyle::font is an array of new and is released with delete[] instead, so the two owners
// must not be swapped.
struct BufferFree
{
    void operator()(char16_t* text) const
    {
        void* buffer = text;
        koutDelBuffer(buffer);
    }
};

} // namespace

// Takes a record open for write. On success it stays open and the caller closes it; a shape-file
// record comes back closed, and a record that refuses a setting comes back cancelled, so after an
// error the caller must not touch it again.
Tarn::ErrorStatus copyGiTextStyleToRecord(const KoGiTextStyle& style, KoDbTextStyleTableRecord* record)
{
    if (!record)
        return Tarn::eNullObjectPointer;
    if (record->isShapeFile()) {
        (void)record->close();
        return Tarn::eInvalidTextStyle;
    }
    // Every setting is checked: a value the record refuses must not pass as stored.
    Tarn::ErrorStatus status = record->setName(style.styleName() ? style.styleName() : u"");
    // The file name goes in before the font. setFileName drops the outline font or derives one
    // from the file, and would wipe out what setFont had stored; setFont then has the last word,
    // and with no typeface it leaves the style without an outline font.
    if (status == Tarn::eOk)
        status = record->setFileName(style.fileName());
    if (status == Tarn::eOk)
        status = record->setBigFontFileName(style.bigFontFileName());
    if (status == Tarn::eOk) {
        char16_t* typeface = nullptr;
        bool bold = false;
        bool italic = false;
        std::int32_t charset = 1;
        std::int32_t pitch = 0;
        status = style.font(typeface, bold, italic, charset, pitch);
        const std::unique_ptr<char16_t[]> owned(typeface);
        if (status == Tarn::eOk)
            status = record->setFont(typeface, bold ? 1 : 0, italic ? 1 : 0, charset, pitch);
    }
    if (status == Tarn::eOk)
        status = record->setTextSize(style.textSize());
    if (status == Tarn::eOk)
        status = record->setXScale(style.xScale());
    if (status == Tarn::eOk)
        status = record->setObliquingAngle(style.obliquingAngle());
    if (status == Tarn::eOk) {
        record->setIsVertical(style.isVertical() ? 1 : 0);
        // Bit 2 is backward and bit 4 is upside down, so a style that is both stores 6.
        // readTextStyle takes the same two bits apart.
        record->setFlagBits(static_cast<unsigned char>((style.isBackward() ? 2 : 0) | (style.isUpsideDown() ? 4 : 0)));
        return Tarn::eOk;
    }
    (void)record->cancel();
    return status;
}

Tarn::ErrorStatus toKoDbTextStyle(const KoDbObjectId& styleId, const KoGiTextStyle& style)
{
    if (styleId.isNull())
        return Tarn::eNullObjectId;
    KoDbTextStyleTableRecord* record = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, styleId, KoDb::kForWrite);
    if (opened != Tarn::eOk)
        return opened;
    // Asked before the copy, because the copy closes a shape-file record and it can no longer be
    // asked afterwards.
    const bool shapeFile = record->isShapeFile();
    const Tarn::ErrorStatus status = copyGiTextStyleToRecord(style, record);
    // A failure has cancelled the record and a shape-file record is closed already.
    if (status != Tarn::eOk || shapeFile)
        return status;
    return record->close();
}

namespace {

Tarn::ErrorStatus readTextStyle(KoGiTextStyle& style, const KoDbObjectId& styleId)
{
    if (styleId.isNull())
        return Tarn::eNullObjectId;
    KoDbTextStyleTableRecord* record = nullptr;
    const Tarn::ErrorStatus opened = kodbOpenKoDbObject(record, styleId, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // Only a record of a text style table names a style.
    if (!record || record->ownerId().isNull()) {
        (void)record->close();
        return Tarn::eNotThatKindOfClass;
    }
    // A shape-file record leaves the graphics style untouched and still returns the status of the
    // close, so success alone does not show that the style was filled.
    if (!record->isShapeFile()) {
        const char16_t* name = nullptr;
        (void)record->getName(name);
        // The record's texts passed the record's own checks; the style keeps what it accepts.
        (void)style.setStyleName(name ? name : u"");
        const char16_t* file = nullptr;
        (void)record->fileName(file);
        // A style that names no file gets the font it is drawn with, so the graphics style does
        // not show that the record's file name was empty.
        style.setFileName(kodb::drawnFontFile(file));
        char16_t* typeface = nullptr;
        int bold = 0;
        int italic = 0;
        int charset = 1;
        int pitch = 0;
        if (record->font(typeface, bold, italic, charset, pitch) == Tarn::eOk) {
            // The record hands out a buffer even for a style without an outline font, holding an
            // empty string. It is owned here in either case, and the empty string is turned into
            // null for setFont.
            const std::unique_ptr<char16_t, BufferFree> owned(typeface);
            (void)style.setFont(typeface && typeface[0] ? typeface : nullptr, bold != 0, italic != 0, charset, pitch);
        }
        const char16_t* bigFont = nullptr;
        (void)record->bigFontFileName(bigFont);
        style.setBigFontFileName(bigFont);
        style.setTextSize(record->textSize());
        style.setXScale(record->xScale());
        style.setObliquingAngle(record->obliquingAngle());
        style.setVertical(record->isVertical());
        style.setBackward((record->flagBits() & 2) != 0);
        style.setUpsideDown((record->flagBits() & 4) != 0);
    }
    return record->close();
}

} // namespace

Tarn::ErrorStatus fromKoDbTextStyle(KoGiTextStyle& style, const KoDbObjectId& styleId)
{
    return readTextStyle(style, styleId);
}

// Stores the style under the name in the working database. A record of that name that exists
// already is overwritten with the style's settings; otherwise one is added first. The style itself
// is renamed when its name differs by more than case.
Tarn::ErrorStatus toKoDbTextStyle(KoGiTextStyle& style, const char16_t* name, KoDbObjectId& styleId)
{
    if (!name)
        return Tarn::eInvalidInput;
    const char16_t* current = style.styleName();
    if ((!current || KoString(current).compareNoCase(name) != 0) && style.setStyleName(name) != Tarn::eOk)
        return Tarn::eInvalidSymbolTableName;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    KoDbSymbolTable* table = nullptr;
    Tarn::ErrorStatus status = database->getTextStyleTable(table, KoDb::kForRead);
    if (status != Tarn::eOk)
        return status;
    status = table->getAt(name, styleId);
    // The table is open for read until a record has to be added, so an update of an existing style
    // needs no write access to it.
    if (status == Tarn::eKeyNotFound) {
        status = table->upgradeOpen();
        if (status == Tarn::eOk) {
            auto* record = new (std::nothrow) KoDbTextStyleTableRecord;
            if (!record) {
                (void)table->cancel();
                return Tarn::eOutOfMemory;
            }
            status = record->setName(name);
            if (status == Tarn::eOk)
                status = table->add(styleId, record);
            if (status != Tarn::eOk) {
                // A record that was not added belongs to no database and is deleted here. Once
                // added it is closed instead, and it must be closed before toKoDbTextStyle opens
                // it again by its id.
                delete record;
                (void)table->cancel();
                return status;
            }
            (void)record->close();
        }
    }
    (void)table->close();
    if (status != Tarn::eOk)
        return status;
    return toKoDbTextStyle(styleId, style);
}

Tarn::ErrorStatus toKoDbTextStyle(KoGiTextStyle& style, const char16_t* name)
{
    KoDbObjectId styleId;
    return toKoDbTextStyle(style, name, styleId);
}

// A style with a name is stored under it. One without gets a made-up name, which it keeps
// afterwards, since the overload called at the end sets it.
Tarn::ErrorStatus toKoDbTextStyle(KoGiTextStyle& style, KoDbObjectId& styleId)
{
    const char16_t* current = style.styleName();
    if (current && current[0])
        return toKoDbTextStyle(style, current, styleId);
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* database = host ? host->workingDatabase() : nullptr;
    if (!database)
        return Tarn::eNoDatabase;
    KoDbSymbolTable* table = nullptr;
    const Tarn::ErrorStatus opened = database->getTextStyleTable(table, KoDb::kForRead);
    if (opened != Tarn::eOk)
        return opened;
    // A made-up name that the table does not know yet.
    std::mt19937 random(static_cast<std::uint32_t>(kodb::platform::universalNow().ticks));
    std::u16string made;
    // Repeated until the name is free, because storing under a taken name would overwrite that
    // style. A draw of 7994 gives "+KOGI1F3A"; a 32-bit draw has at most eight digits, which fit
    // the buffer with the terminator.
    do {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%1X", static_cast<unsigned>(random()));
        made = u"+KOGI";
        for (const char* digit = digits; *digit; ++digit)
            made.push_back(static_cast<char16_t>(*digit));
    } while (table->has(made.c_str()));
    (void)table->close();
    // The table is closed by now, as this call opens it again and upgrades it to write, which a
    // reader left open would hinder.
    return toKoDbTextStyle(style, made.c_str(), styleId);
}

// Never gives null or an empty name. The result is the caller's own pointer, the host's text or a
// literal, so there is nothing to free.
const char16_t* kodb::drawnFontFile(const char16_t* file)
{
    if (file && file[0])
        return file;
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    const char16_t* alternate = host ? host->alternateFont() : nullptr;
    return alternate && alternate[0] ? alternate : u"simplex.shx";
}
