/*
 * Holds a text style's values and moves them between the setters, the drawing filers, the exchange
 * format, the old structure form and the audit. The outline font lives twice, in the state object
 * and as extended data of the record, and setFileName and setFont write both together. Reading a
 * record only marks the font as pending; the next close of a write takes it from the extended
 * data, or derives it from the file name when there is none. Changes also move a stamp on, by
 * which other code can tell whether values it has kept still hold.
 */
#include <kodb/database/audit/audit_info.h>
#include <kodb/database/core/database.h>
#include <kodb/database/dependencies/file_dependency.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/header/header.h>
#include <kodb/database/objects/open.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/foundation/strings/string_buf.h>
#include <kodb/foundation/strings/wide_string.h>
#include <kodb/geometry/linear/angle.h>
#include <kodb/platform/interop/guid.h>
#include <kodb/runtime/classes/rx_registration.h>
#include <kodb/runtime/host/host_services.h>
#include <kodb/symbols/text_styles/font_table.h>
#include <kodb/symbols/text_styles/text_style_legacy.h>
#include <kodb/symbols/text_styles/text_style_table.h>

#include "database/core/database_imp.h"

#include "database/filers/exchange/shared_group_codes.h"
#include "fonts/font_catalogue.h"
#include "foundation/strings/ascii_case.h"
#include "symbols/tables/symbol_table_record_imp.h"
#include "symbols/text_styles/messages.h"
#include "symbols/text_styles/text_style_font.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

KORX_CONS_DEFINE_MEMBERS(KoDbTextStyleTableRecord, KoDbSymbolTableRecord, .drawingVersion = KoDb::kZsfR12,
                         .ztxName = u"STYLE", .appName = u"Plexibase Classes")

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Angles strictly between the two limits are refused, which leaves 0 to 85 and 275 to 360 degrees;
// a backward slant of 85 degrees is 275.
constexpr double kLowestObliquing = 1.4835298641951802; // 85 degrees
constexpr double kHighestObliquing = 4.799655442984406; // 275 degrees
constexpr const char16_t* kStyleApp = u"TARN";

// Thread rule: atomic; any thread that makes, reads in or closes a changed style takes the next value.
std::atomic<std::uint64_t> gLastChangeStamp{0};

// The first value handed out is 1, so 0 stays free to mean that nothing is vouched for. Relaxed
// order is enough, since the stamps only have to differ and guard no other data.
std::uint64_t nextChangeStamp()
{
    return gLastChangeStamp.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The values behind a text style record. The setters of the record check what they store here,
// while the readers store what they find, so a value that was read can lie outside the setters'
// ranges until an audit has repaired it.
class KoDbImpTextStyleTableRecord : public KoDbImpSymbolTableRecord
{
public:
    explicit KoDbImpTextStyleTableRecord(KoDbTextStyleTableRecord* owner) : KoDbImpSymbolTableRecord(owner) {}

    bool isShapeFile = false;
    bool isVertical = false;
    double textSize = 0.0;
    double xScale = 1.0;
    double obliquingAngle = 0.0;
    std::uint8_t flagBits = 0;
    // Only a start value; the record's constructor replaces it at once with defaultPriorSize.
    double priorSize = 0.2;
    std::u16string fileName;
    // Tells a style that was given no file name (null) from one that was given an empty one; the
    // text alone is empty in both cases.
    bool hasFileName = false;
    std::u16string bigFontFileName;
    bool hasBigFontFileName = false;
    // Has to agree with the extended data of the style's application, unless fontDataPending is
    // set.
    std::u16string typeface; // English form; empty without an outline font
    std::int32_t bold = 0;
    std::int32_t italic = 0;
    // Set when the record has been read in and its outline font has not yet been taken from the
    // extended data. Until subClose clears it, the font fields here do not speak for the record,
    // and textStyleChangeStamp gives 0.
    std::int32_t fontDataPending = 0;
    std::int32_t charset = 1;
    std::int32_t pitchAndFamily = 0;
    // Filled for shape files alone and free of duplicates. removeParentXREF takes blocks out again
    // and reports whether others remain.
    std::vector<KoDbObjectId> parentXrefIds;
    // Moves on whenever the values above or the record's name may have changed: at each close of a write or undo
    // open, and as the record is read in (a close in the middle of a copy does not run the class's close).
    std::uint64_t changeStamp = nextChangeStamp();

    // A shape file that several references use depends on each of them: every block it is set to joins its
    // parents, and a null block lets them all go.
    Tarn::ErrorStatus setXrefBlockId(KoDbObjectId blockId) override
    {
        // The base class goes first, so a block that it refuses never joins the parents.
        const Tarn::ErrorStatus status = KoDbImpSymbolTableRecord::setXrefBlockId(blockId);
        if (status != Tarn::eOk)
            return status;
        if (blockId.isNull())
            parentXrefIds.clear();
        else if (isShapeFile && std::find(parentXrefIds.begin(), parentXrefIds.end(), blockId) == parentXrefIds.end())
            parentXrefIds.push_back(blockId);
        return Tarn::eOk;
    }

    // Resets the state only and leaves the extended data alone; a caller that wants both gone also
    // calls writeFontXData, as setFileName does.
    void clearOutlineFont()
    {
        typeface.clear();
        bold = 0;
        italic = 0;
        charset = 1;
        pitchAndFamily = 0;
    }

    Tarn::ErrorStatus getLegacyRecord(s_hdr& record) const override;
    Tarn::ErrorStatus setFromLegacyRecord(const s_hdr& record) override;
};

// The cast holds because the constructor of the record installs this state class.
KoDbImpTextStyleTableRecord& styleState(const KoDbTextStyleTableRecord& record)
{
    return *static_cast<KoDbImpTextStyleTableRecord*>(record.recordImp());
}

// Packs the four values into the one integer that the extended data holds: bold in bit 25, italic
// in bit 24, the character set in bits 8 to 15 and the pitch and family in bits 0 to 7. Bold and
// italic with character set 1 and pitch 34 give 33554432 + 16777216 + 256 + 34 = 50331938.
// Anything that is not zero counts as bold or italic, and higher bits of the other two are lost.
std::int32_t packedFont(std::int32_t bold, std::int32_t italic, std::int32_t charset, std::int32_t pitch)
{
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(bold != 0) << 25) | (static_cast<std::uint32_t>(italic != 0) << 24) |
        ((static_cast<std::uint32_t>(charset) & 0xFF) << 8) | (static_cast<std::uint32_t>(pitch) & 0xFF));
}

// Replaces the style's extended data of its application: the typeface and the packed values, or nothing.
Tarn::ErrorStatus writeFontXData(KoDbTextStyleTableRecord& record, const KoDbImpTextStyleTableRecord& state)
{
    // Without a typeface the list built below consists of the application name alone, which is how
    // extended data of one application is taken off a record. Data of other applications stays.
    if (state.typeface.empty()) {
        // Nothing to remove when the application has no data here.
        resbuf* held = record.xData(kStyleApp);
        if (!held)
            return Tarn::eOk;
        (void)koutRelRb(held);
    }
    // Held until the end, so that a failed allocation while the data is set loses nothing.
    const resbufPointer data(
        state.typeface.empty()
            ? koutBuildList(kodb::ztx::kXDataAppName, kStyleApp, 0)
            : koutBuildList(kodb::ztx::kXDataAppName, kStyleApp, kodb::ztx::kXDataString, state.typeface.c_str(),
                            kodb::ztx::kXDataInteger32,
                            packedFont(state.bold, state.italic, state.charset, state.pitchAndFamily), 0));
    if (!data.get())
        return Tarn::eOutOfMemory;
    return record.setXData(data.get());
}

// The outline font as the extended data of the style's application holds it.
struct OutlineFontData
{
    // The defaults match those of clearOutlineFont, so a record without data of the application
    // reads like one without an outline font.
    std::u16string typeface;
    std::int32_t bold = 0;
    std::int32_t italic = 0;
    std::int32_t charset = 1;
    std::int32_t pitchAndFamily = 0;
};

// Takes the outline font from the extended data into `font`, whose fields stay as they were where the data says
// nothing; false when the record has no data of the application.
bool readFontXData(const KoDbTextStyleTableRecord& record, OutlineFontData& font)
{
    // Held until the end, so that a failed allocation while the typeface is taken loses nothing.
    const resbufPointer held(record.xData(kStyleApp));
    resbuf* data = held.get();
    if (!data)
        return false;
    bool sawTypeface = false;
    bool sawPacked = false;
    // The first item is the application name and is skipped. The first string is the typeface and
    // the first 32-bit integer the packed values, in either order; later ones are ignored and the
    // loop ends once both are found.
    for (const resbuf* item = data->rbnext; item && !(sawTypeface && sawPacked); item = item->rbnext) {
        if (item->restype == kodb::ztx::kXDataString && !sawTypeface) {
            font.typeface = item->resval.rstring ? item->resval.rstring : u"";
            sawTypeface = true;
        } else if (item->restype == kodb::ztx::kXDataInteger32 && !sawPacked) {
            // Undoes packedFont: 50331938 gives pitch 34, character set 1, italic 1 and bold 1.
            // The value is made unsigned first so that the shifts bring in zeros.
            const auto packed = static_cast<std::uint32_t>(item->resval.rlong);
            font.pitchAndFamily = static_cast<std::int32_t>(packed & 0xFF);
            font.charset = static_cast<std::int32_t>((packed >> 8) & 0xFF);
            font.italic = static_cast<std::int32_t>((packed >> 24) & 1);
            font.bold = static_cast<std::int32_t>((packed >> 25) & 1);
            sawPacked = true;
        }
    }
    return true;
}

bool readFontXData(const KoDbTextStyleTableRecord& record, KoDbImpTextStyleTableRecord& state)
{
    // Starts from the values the state has, so that a typeface without packed values, or the
    // reverse, changes only its own part. Without data of the application the state is left as it
    // is.
    OutlineFontData font{state.typeface, state.bold, state.italic, state.charset, state.pitchAndFamily};
    if (!readFontXData(record, font))
        return false;
    state.typeface = font.typeface;
    state.bold = font.bold;
    state.italic = font.italic;
    state.charset = font.charset;
    state.pitchAndFamily = font.pitchAndFamily;
    return true;
}

// TEXTSIZE of the working drawing, which that drawing keeps with its current text style. A record is also made
// while a drawing reads that very style from its file, so the style is asked only when it is already in memory;
// otherwise the size stands as the header holds it, and nothing is read.
double defaultPriorSize()
{
    KoDbHostApplicationServices* host = kodbHostApplicationServices();
    KoDbDatabase* working = host ? host->workingDatabase() : nullptr;
    if (!working)
        return 0.2;
    const KoDbObjectId current = working->textstyle();
    // Opening the style here could open the very record that is being read, so only its residence
    // in memory is tested.
    if (current.isResident())
        return working->textsize();
    return KoDbImpDatabase::of(working)->header().value(kodb::HeaderKey::kTextsize).real[0];
}

// The file name that saving writes: the stored file without an outline font, else the catalogue's file of the
// typeface; the stored file when the typeface is not installed here, so that the name read is kept.
std::u16string savedFileName(const KoDbImpTextStyleTableRecord& state)
{
    if (state.typeface.empty())
        return state.fileName;
    std::u16string file;
    // The catalogue is asked with bold and italic as well, since the faces of one family can lie
    // in different files.
    if (koFontInfo().FontNameToFile(state.typeface, state.bold != 0, state.italic != 0, file))
        return file;
    return state.fileName;
}

// A drawing saved to a file depends on the font files its styles use: the file named, or for a typeface the file
// that holds it (the collection file when the face lies in one), then the big font file.
void recordFontDependencies(const KoDbTextStyleTableRecord& style, const KoDbImpTextStyleTableRecord& state)
{
    KoDbImpDatabase* database = KoDbImpDatabase::of(style.database());
    if (!database)
        return;
    KoDbFileDependencyManager& dependencies = database->fileDependencies();
    if (!state.fileName.empty()) {
        std::u16string file;
        // When the catalogue does not know the typeface the file stays empty and no entry is made
        // for it; the big font below is entered on its own account.
        if (state.typeface.empty())
            file = state.fileName;
        else
            (void)koFontInfo().FontNameToFileTTC(state.typeface, state.bold != 0, state.italic != 0, file);
        if (!file.empty())
            (void)dependencies.createEntry(u"Tarn:Text", file.c_str(), true, false);
    }
    if (!state.bigFontFileName.empty())
        (void)dependencies.createEntry(u"Tarn:Text", state.bigFontFileName.c_str(), true, false);
}

// The font records that the font table of the record's database holds for a font file, loaded or asked for under
// that name (case ignored).
std::vector<KoDbObjectId> fontRecordsOf(const KoDbTextStyleTableRecord& style, const std::u16string& fileName)
{
    std::vector<KoDbObjectId> found;
    KoDbImpDatabase* database = KoDbImpDatabase::of(style.database());
    KoDbSymbolTable* fonts = nullptr;
    // An empty name is turned away before the table is opened, as it would match records that have
    // no name of their own.
    if (fileName.empty() || !database || database->getFontTable(fonts, KoDb::kForRead) != Tarn::eOk)
        return found;
    KoDbFontTableIterator* iterator = nullptr;
    if (static_cast<KoDbFontTable*>(fonts)->newIterator(iterator) == Tarn::eOk) {
        // The name and the requested name are tested in one condition, so a record that matches by
        // both is listed once. A record that cannot be opened is passed over, and each is closed
        // before the next step.
        for (; !iterator->done(); iterator->step()) {
            KoDbFontTableRecord* record = nullptr;
            if (iterator->getRecord(record, KoDb::kForRead) != Tarn::eOk)
                continue;
            const char16_t* name = nullptr;
            const char16_t* requested = record->requestedName();
            if ((record->getName(name) == Tarn::eOk && name && koStricmp(name, fileName.c_str()) == 0) ||
                (requested && koStricmp(requested, fileName.c_str()) == 0))
                found.push_back(record->objectId());
            (void)record->close();
        }
        delete iterator;
    }
    (void)fonts->close();
    return found;
}

} // namespace

// The record

KoDbTextStyleTableRecord::KoDbTextStyleTableRecord() : KoDbSymbolTableRecord(new KoDbImpTextStyleTableRecord(this))
{
    // Runs for every new record, also for one that a filer is about to fill; the size is then
    // overwritten by the read.
    styleState(*this).priorSize = defaultPriorSize();
}

KoDbTextStyleTableRecord::~KoDbTextStyleTableRecord() = default;

bool KoDbTextStyleTableRecord::isShapeFile() const
{
    return styleState(*this).isShapeFile;
}

void KoDbTextStyleTableRecord::setIsShapeFile(int shapeFile)
{
    assertWriteEnabled();
    styleState(*this).isShapeFile = shapeFile != 0;
}

bool KoDbTextStyleTableRecord::isVertical() const
{
    return styleState(*this).isVertical;
}

void KoDbTextStyleTableRecord::setIsVertical(int vertical)
{
    assertWriteEnabled();
    styleState(*this).isVertical = vertical != 0;
}

unsigned char KoDbTextStyleTableRecord::flagBits() const
{
    return styleState(*this).flagBits;
}

void KoDbTextStyleTableRecord::setFlagBits(unsigned char flags)
{
    assertWriteEnabled();
    styleState(*this).flagBits = flags;
}

double KoDbTextStyleTableRecord::textSize() const
{
    return styleState(*this).textSize;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::setTextSize(double size)
{
    assertWriteEnabled();
    // Zero is allowed, and otherwise the size must reach 1e-50. The negated comparison also
    // refuses NaN, which fails every comparison: 0.0 and 2.5 pass, while -1.0, 1e-60 and NaN do
    // not.
    if (size != 0.0 && !(size >= 1e-50))
        return Tarn::eInvalidInput;
    styleState(*this).textSize = size;
    return Tarn::eOk;
}

double KoDbTextStyleTableRecord::xScale() const
{
    return styleState(*this).xScale;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::setXScale(double scale)
{
    assertWriteEnabled();
    // Both limits are allowed. The test is written as a negation so that NaN is refused too.
    if (!(scale >= 0.01 && scale <= 100.0))
        return Tarn::eInvalidInput;
    styleState(*this).xScale = scale;
    return Tarn::eOk;
}

double KoDbTextStyleTableRecord::obliquingAngle() const
{
    return styleState(*this).obliquingAngle;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::setObliquingAngle(double angle)
{
    assertWriteEnabled();
    if (!std::isfinite(angle))
        return Tarn::eInvalidInput;
    // The limits assume an angle within one turn, so the angle is normalised before the test: a
    // slant of -15 degrees has to be compared as 345 to pass, while 90 is refused. The normalised
    // value is what is stored, so obliquingAngle can return another number than was set.
    const double value = kodb::normalizedAngle(angle);
    if (value > kLowestObliquing && value < kHighestObliquing)
        return Tarn::eInvalidInput;
    styleState(*this).obliquingAngle = value;
    return Tarn::eOk;
}

double KoDbTextStyleTableRecord::priorSize() const
{
    return styleState(*this).priorSize;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::setPriorSize(double size)
{
    assertWriteEnabled();
    // Zero is refused here, unlike in setTextSize, and so is NaN because of the negation.
    if (!(size > 0.0))
        return Tarn::eInvalidInput;
    styleState(*this).priorSize = size;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::fileName(const char16_t*& name) const
{
    // Gives a pointer into the record, or null when no name was given. It holds until the name is
    // changed or the record goes; the overload with a plain pointer makes a copy for callers that
    // need it longer.
    const KoDbImpTextStyleTableRecord& state = styleState(*this);
    name = state.hasFileName ? state.fileName.c_str() : nullptr;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::bigFontFileName(const char16_t*& name) const
{
    const KoDbImpTextStyleTableRecord& state = styleState(*this);
    name = state.hasBigFontFileName ? state.bigFontFileName.c_str() : nullptr;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::fileName(char16_t*& name) const
{
    const char16_t* own = nullptr;
    (void)fileName(own);
    // Set to null before the copy, so that a record without a name returns success with null. A
    // copy comes from koutNewString and is the caller's to release.
    name = nullptr;
    return own ? koutNewString(own, name) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::bigFontFileName(char16_t*& name) const
{
    const char16_t* own = nullptr;
    (void)bigFontFileName(own);
    name = nullptr;
    return own ? koutNewString(own, name) : Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::setBigFontFileName(const char16_t* name)
{
    assertWriteEnabled();
    KoDbImpTextStyleTableRecord& state = styleState(*this);
    state.hasBigFontFileName = name != nullptr;
    state.bigFontFileName = name ? name : u"";
    return Tarn::eOk;
}

// Stores the name as it was given and lets the outline font follow it. A TrueType file sets the
// typeface that the catalogue finds for it; with any other file, or one that the catalogue cannot
// place, the style has no outline font. An unknown font is no error, and the file name is kept.
Tarn::ErrorStatus KoDbTextStyleTableRecord::setFileName(const char16_t* name)
{
    assertWriteEnabled();
    KoDbImpTextStyleTableRecord& state = styleState(*this);
    const std::u16string file = name ? name : u"";
    state.hasFileName = name != nullptr;
    state.fileName = file;
    // A blank state has no typeface, so this call removes the old font data. It comes before the
    // search below, whose early returns therefore leave no extended data of the former font
    // behind.
    Tarn::ErrorStatus status = writeFontXData(*this, KoDbImpTextStyleTableRecord(nullptr));
    if (status != Tarn::eOk)
        return status;

    // The catalogue is asked without the folder. For "fonts/Arial.TTF" the plain name is
    // "Arial.TTF", the base "Arial" and the extension "ttf"; a name without a dot is all base and
    // has an empty extension.
    const std::u16string plain = CFontInfoImp::GetFileNameWithoutPath(file);
    const std::size_t dot = plain.rfind(u'.');
    const std::u16string base = dot == std::u16string::npos ? plain : plain.substr(0, dot);
    const std::u16string extension =
        dot == std::u16string::npos ? std::u16string() : kodb::asciiLowercase(plain.substr(dot + 1));
    // Only the first three letters are compared, so whatever follows them in the extension does
    // not matter, and "txt.shx" ends here with no outline font.
    if (extension.compare(0, 3, u"ttf") != 0) {
        state.clearOutlineFont();
        return Tarn::eOk;
    }
    CFontInfoImp& catalogue = koFontInfo().imp();
    std::u16string typeface;
    bool bold = false;
    bool italic = false;
    std::int32_t charset = 1;
    std::int32_t pitch = 0;
    if (!catalogue.FileToFontName(plain, typeface, bold, italic, charset, pitch)) {
        // The catalogue has no such file, so the name without its extension is tried as a typeface
        // name. If that fails too, the style keeps just the file name.
        CFontInfoItem* item = nullptr;
        if (!catalogue.FontInfoFromTypeFaceName(base, &item) || !item) {
            state.clearOutlineFont();
            return Tarn::eOk;
        }
        typeface = base;
        // A weight of 400 is regular and only more counts as bold, so 700 gives bold and 400 does
        // not.
        bold = item->fontWeight() > 400;
        italic = item->italic() != 0;
        charset = item->charSet();
        pitch = item->pitchAndFamily();
    }
    state.bold = bold ? 1 : 0;
    state.italic = italic ? 1 : 0;
    state.charset = charset;
    state.pitchAndFamily = pitch;
    // Kept in the English form, which the extended data and the catalogue lookups of this class
    // use; textStyleFont turns it back into the native form.
    state.typeface = catalogue.TypefaceNativeToEnglish(typeface);
    status = writeFontXData(*this, state);
    return status;
}

std::uint64_t kodb::textStyleChangeStamp(const KoDbTextStyleTableRecord& record)
{
    // Only a record closed or open for read alone is vouched for: one open otherwise may be changing now.
    const KoDbImpTextStyleTableRecord& state = styleState(record);
    // Any open state besides read gives 0, and so does a font still pending, because the typeface
    // would change at the next close without a setter being called.
    if ((state.openState() & ~KoDbImpObject::kOpenForRead) != 0 || state.fontDataPending)
        return 0;
    return state.changeStamp;
}

kodb::TextStyleFont kodb::textStyleFont(const KoDbTextStyleTableRecord& record)
{
    // Reads the state and does not look at the extended data, so between a read and the next close
    // of a write the typeface comes out empty.
    const KoDbImpTextStyleTableRecord& state = styleState(record);
    TextStyleFont font;
    if (!state.typeface.empty())
        font.typeface = koFontInfo().imp().TypefaceEnglishToNative(state.typeface);
    font.bold = state.bold;
    font.italic = state.italic;
    font.charset = state.charset;
    font.pitchAndFamily = state.pitchAndFamily;
    return font;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::font(char16_t*& typeface, int& bold, int& italic, int& charset,
                                                 int& pitchAndFamily) const
{
    const kodb::TextStyleFont font = kodb::textStyleFont(*this);
    bold = font.bold;
    italic = font.italic;
    charset = font.charset;
    pitchAndFamily = font.pitchAndFamily;
    // A style without an outline font still gets a buffer, with an empty string in it. The caller
    // owns it either way and releases it with koutDelBuffer.
    typeface = nullptr;
    return koutNewString(font.typeface.c_str(), typeface);
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::setFont(const char16_t* typeface, int bold, int italic, int charset,
                                                    int pitchAndFamily)
{
    assertWriteEnabled();
    const std::u16string name = typeface ? typeface : u"";
    CFontInfoImp& catalogue = koFontInfo().imp();
    // The typeface is looked up before anything is stored, so one that is not in the catalogue
    // leaves the style as it was. An empty name needs no lookup and takes the outline font away.
    if (!name.empty()) {
        CFontInfoItem* item = nullptr;
        if (!catalogue.FontInfoFromTypeFaceName(name, &item))
            return Tarn::eInvalidInput;
    }
    KoDbImpTextStyleTableRecord& state = styleState(*this);
    state.bold = bold;
    state.italic = italic;
    state.charset = charset;
    state.pitchAndFamily = pitchAndFamily;
    state.typeface = name.empty() ? std::u16string() : catalogue.TypefaceNativeToEnglish(name);
    const Tarn::ErrorStatus status = writeFontXData(*this, state);
    if (status != Tarn::eOk)
        return status;
    // The file name follows the typeface, without its folder. When the catalogue has no file for
    // the face, or the typeface was removed, the former file name stays.
    if (!state.typeface.empty()) {
        std::u16string file;
        if (catalogue.FontNameToFile(state.typeface, bold != 0, italic != 0, file)) {
            state.fileName = CFontInfoImp::GetFileNameWithoutPath(file);
            state.hasFileName = true;
        }
    }
    return Tarn::eOk;
}

// Takes one reference away from the style and tells the caller what is left: eOk when no other
// reference needs the record, eContainerNotEmpty when others do, and eKeyNotFound when the block
// was not a parent. A style that is no shape file has just its one block to compare.
Tarn::ErrorStatus KoDbTextStyleTableRecord::removeParentXREF(KoDbObjectId xrefBlock)
{
    KoDbImpTextStyleTableRecord& state = styleState(*this);
    if (!state.isShapeFile)
        return xrefBlock == state.xrefBlockId() ? Tarn::eOk : Tarn::eKeyNotFound;
    if (state.parentXrefIds.empty())
        return Tarn::eKeyNotFound;
    // Only asked for once there is a list to change, so the answers above can be had from a record
    // open for read.
    assertWriteEnabled();
    const auto found = std::find(state.parentXrefIds.begin(), state.parentXrefIds.end(), xrefBlock);
    if (found == state.parentXrefIds.end())
        return Tarn::eKeyNotFound;
    state.parentXrefIds.erase(found);
    if (state.parentXrefIds.empty())
        return Tarn::eOk;
    // The record's own block has to be one that still uses it. With parents A and B and own block
    // A, removing A makes B the own block and returns eContainerNotEmpty; removing B after that
    // empties the list and returns eOk.
    if (xrefBlock == state.xrefBlockId()) {
        const KoDbObjectId next = state.parentXrefIds.front();
        const Tarn::ErrorStatus status = state.setXrefBlockId(next);
        if (status != Tarn::eOk)
            return status;
        // Setting the block appends it; it is there already.
        state.parentXrefIds.erase(std::unique(state.parentXrefIds.begin(), state.parentXrefIds.end()),
                                  state.parentXrefIds.end());
    }
    return Tarn::eContainerNotEmpty;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::getClassID(kodb::platform::Guid* classId) const
{
    if (classId)
        *classId = kodb::platform::Guid{0xF868EAEC, 0x1B73, 0x4F5E, {0xBA, 0x73, 0x90, 0xEB, 0xA9, 0x4E, 0x75, 0xBE}};
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::subClose()
{
    KoDbImpTextStyleTableRecord& state = styleState(*this);
    // Taken at every close of a write or undo, whether or not a value was changed, so a new stamp
    // may stand for the same values but changed values do not keep the old one.
    if (isWriteEnabled() || isUndoing())
        state.changeStamp = nextChangeStamp();
    // Finishes what a read left open. It runs before the base class closes the record, because
    // setFileName still has to write extended data, and the flag is cleared first so that the work
    // is done once.
    if ((isWriteEnabled() || isUndoing()) && !isNotifyEnabled() && state.fontDataPending) {
        state.fontDataPending = 0;
        if (!readFontXData(*this, state)) {
            // Without font data the outline font can only come from the file name, so the name is
            // set again to run the search in setFileName. Null is passed on where there was no
            // name, which keeps hasFileName false.
            const std::u16string file = state.fileName;
            const bool had = state.hasFileName;
            (void)setFileName(had ? file.c_str() : nullptr);
        }
    }
    return KoDbSymbolTableRecord::subClose();
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::subErase(bool erasing)
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::subErase(erasing);
    if (status != Tarn::eOk)
        return status;
    KoDbDatabase* database = this->database();
    // Styles that came from a reference, and records outside a database, may be erased freely. For
    // the rest the current style and the style at index 0 are protected, and bringing a record
    // back is not restricted.
    if (isDependent() || !database)
        return Tarn::eOk;
    // A playback repeats an erase that the library made where no caller could (a record that a copy replaced).
    if (erasing && !isUndoing() && (database->textstyle() == objectId() || recordImp()->index() == 0))
        return Tarn::eCannotBeErasedByCaller;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::zsfInFields(KoDbZsfFiler* filer)
{
    assertWriteEnabled();
    // Taken before the read, so that a read that fails halfway also gives the record a new stamp.
    styleState(*this).changeStamp = nextChangeStamp();
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfInFields(filer);
    if (status != Tarn::eOk)
        return status;
    KoDbImpTextStyleTableRecord& state = styleState(*this);
    std::int32_t shapeFile = 0;
    std::int32_t vertical = 0;
    (void)filer->readBoolean(&shapeFile);
    (void)filer->readBoolean(&vertical);
    // The fields go into locals and reach the state only when the filer has reported no error, so
    // a broken read does not leave half of them changed.
    double textSize = 0.0;
    double xScale = 1.0;
    double oblique = 0.0;
    std::uint8_t flags = 0;
    double prior = 0.0;
    (void)filer->readDouble(&textSize);
    (void)filer->readDouble(&xScale);
    (void)filer->readDouble(&oblique);
    (void)filer->readUInt8(&flags);
    (void)filer->readDouble(&prior);
    KoString file;
    KoString bigFont;
    (void)filer->readString(file);
    (void)filer->readString(bigFont);
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    state.isShapeFile = shapeFile != 0;
    state.isVertical = vertical != 0;
    state.textSize = textSize;
    state.xScale = xScale;
    state.obliquingAngle = oblique;
    state.flagBits = flags;
    state.priorSize = prior;
    state.fileName = file.kwszPtr();
    // The filer cannot tell a missing name from an empty one, so a name counts as given after a
    // read, even when it is empty.
    state.hasFileName = true;
    state.bigFontFileName = bigFont.kwszPtr();
    state.hasBigFontFileName = true;
    // A style that names only a big font gets a plain shape font to go with it.
    if (state.fileName.empty() && !state.bigFontFileName.empty())
        state.fileName = u"txt.shx";
    // The font held so far belongs to the old values. The new one is not read here but left to
    // subClose, through the pending flag.
    state.clearOutlineFont();
    state.fontDataPending = 1;

    const KoDb::FilerType type = filer->filerType();
    state.parentXrefIds.clear();
    // The parents are filed for undo and paging alone, and zsfOutFields must make the same
    // distinction or the reader loses its place. For other filers the list starts again with the
    // record's own block.
    if (type == KoDb::kUndoFiler || type == KoDb::kPageFiler) {
        std::int32_t count = 0;
        (void)filer->readInt32(&count);
        // The filer's status is checked at each turn, so a count larger than the data ends with
        // the first error.
        for (std::int32_t i = 0; i < count && filer->filerStatus() == Tarn::eOk; ++i) {
            KoDbSoftPointerId id;
            if (filer->readSoftPointerId(&id) == Tarn::eOk)
                state.parentXrefIds.push_back(id);
        }
    } else if (state.isShapeFile && !state.xrefBlockId().isNull()) {
        state.parentXrefIds.push_back(state.xrefBlockId());
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::zsfOutFields(KoDbZsfFiler* filer) const
{
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::zsfOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpTextStyleTableRecord& state = styleState(*this);
    const KoDb::FilerType type = filer->filerType();
    // For a purge nothing but references matters: the font records of both files are written as
    // hard pointers and the style's values are left out.
    if (type == KoDb::kPurgeFiler) {
        // A style in use keeps the fonts it loaded from being purged.
        for (const std::u16string* file : {&state.fileName, &state.bigFontFileName})
            for (const KoDbObjectId& font : fontRecordsOf(*this, *file))
                (void)filer->writeHardPointerId(KoDbHardPointerId(font));
        return filer->filerStatus();
    }
    (void)filer->writeBoolean(state.isShapeFile ? 1 : 0);
    (void)filer->writeBoolean(state.isVertical ? 1 : 0);
    (void)filer->writeDouble(state.textSize);
    (void)filer->writeDouble(state.xScale);
    (void)filer->writeDouble(state.obliquingAngle);
    (void)filer->writeUInt8(state.flagBits);
    (void)filer->writeDouble(state.priorSize);
    (void)filer->writeString(savedFileName(state).c_str());
    (void)filer->writeString(state.bigFontFileName.c_str());
    if (type == KoDb::kFileFiler)
        recordFontDependencies(*this, state);
    // The count goes first, since the reader needs it to know how many ids follow.
    if (type == KoDb::kUndoFiler || type == KoDb::kPageFiler) {
        (void)filer->writeInt32(static_cast<std::int32_t>(state.parentXrefIds.size()));
        for (const KoDbObjectId& id : state.parentXrefIds)
            (void)filer->writeSoftPointerId(KoDbSoftPointerId(id));
    }
    return filer->filerStatus();
}

namespace {

// The group codes of a text style record in the exchange format.
namespace group {
enum : std::int16_t {
    kName = kodb::ztx::kSymbolName, // empty for a shape file
    kFlags = kodb::ztx::kSymbolFlags,
    kTextSize = 40,
    kWidthFactor = 41,
    kObliquingAngle = 50,
    kGenerationFlags = 71,
    kPriorSize = 42,
    kFontFile = 3,
    kBigFontFile = 4,
};
} // namespace group

} // namespace

Tarn::ErrorStatus KoDbTextStyleTableRecord::ztxOutFields(KoDbZtxFiler* filer) const
{
    // A dependent record whose id belongs to another database than the record itself is turned
    // away from a file before anything is written.
    if (isDependent() && filer->filerType() == KoDb::kFileFiler && objectId().database() != database())
        return Tarn::eXRefDependent;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxOutFields(filer);
    if (status != Tarn::eOk)
        return status;
    const KoDbImpTextStyleTableRecord& state = styleState(*this);
    // The reader refuses a file whose style name is longer than the version allows, so such a name is not
    // written: the save fails instead of leaving a file that cannot be read.
    if (filer->filerType() == KoDb::kFileFiler && !state.isShapeFile) {
        KoDb::KoDbZsfVersion version = KoDb::kZsfCurrent;
        KoDb::MaintenanceReleaseVersion maintenance{};
        // When the filer cannot tell its version the file counts as new, and the name is measured
        // by the rule for releases from 2000 on.
        const bool oldFile = filer->zsfVersion(version, maintenance) == Tarn::eOk && KoDb::isPre2000Version(version);
        if (const Tarn::ErrorStatus length = kodb::checkNameLength(state.name(), !oldFile); length != Tarn::eOk)
            return length;
    }
    // The bits add up: a vertical style from a resolved reference gets 16 + 32 + 4 = 52.
    // ztxInFields reads bits 1 and 4 back.
    std::int16_t flags = 0;
    if (isDependent())
        flags |= 16;
    if (isResolved())
        flags |= 32;
    if (state.isShapeFile)
        flags |= 1;
    if (state.isVertical)
        flags |= 4;
    (void)filer->writeString(kodb::ztx::kSubclassMarker, u"KoDbTextStyleTableRecord");
    (void)filer->writeString(group::kName, state.isShapeFile ? u"" : state.name());
    (void)filer->writeInt16(group::kFlags, flags);
    (void)filer->writeDouble(group::kTextSize, state.textSize);
    (void)filer->writeDouble(group::kWidthFactor, state.xScale);
    (void)filer->writeDouble(group::kObliquingAngle, state.obliquingAngle);
    (void)filer->writeUInt8(group::kGenerationFlags, state.flagBits);
    (void)filer->writeDouble(group::kPriorSize, state.priorSize);
    (void)filer->writeString(group::kFontFile, state.fileName.c_str());
    (void)filer->writeString(group::kBigFontFile, state.bigFontFileName.c_str());
    return filer->filerStatus();
}

Tarn::ErrorStatus KoDbTextStyleTableRecord::ztxInFields(KoDbZtxFiler* filer)
{
    assertWriteEnabled();
    KoDbImpTextStyleTableRecord& state = styleState(*this);
    // Stamp and pending flag are set before the base class reads, so that they hold even when the
    // read stops early.
    state.changeStamp = nextChangeStamp();
    state.fontDataPending = 1;
    const Tarn::ErrorStatus status = KoDbSymbolTableRecord::ztxInFields(filer);
    if (status != Tarn::eOk)
        return status;
    // Without the marker of this class there is nothing to read here, and the fields keep their
    // values.
    if (!filer->atSubclassData(u"KoDbTextStyleTableRecord"))
        return filer->filerStatus();
    KoDb::KoDbZsfVersion version = KoDb::kZsf2010;
    KoDb::MaintenanceReleaseVersion maintenance{};
    const bool oldFile = filer->zsfVersion(version, maintenance) == Tarn::eOk && KoDb::isPre2000Version(version);
    bool named = false;
    bool flagged = false;
    std::u16string name;
    // The groups may come in any order and unknown codes are passed over. What must be present is
    // noted in `named` and `flagged` and checked after the loop.
    while (!filer->atEndOfObject() && filer->filerStatus() == Tarn::eOk) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        switch (item.restype) {
        case group::kName: {
            // Escapes are decoded; releases before 2000 knew names in capitals only, so theirs are upper-cased.
            KoStringBuf buffer(item.resval.rstring ? item.resval.rstring : u"");
            name = oldFile ? buffer.kwszNormalized() : buffer.kwszPtr();
            state.assignName(name.c_str());
            named = true;
            break;
        }
        case group::kFontFile:
            state.fileName = item.resval.rstring ? item.resval.rstring : u"";
            state.hasFileName = true;
            break;
        case group::kBigFontFile:
            state.bigFontFileName = item.resval.rstring ? item.resval.rstring : u"";
            state.hasBigFontFileName = true;
            break;
        case group::kTextSize: state.textSize = item.resval.rreal; break;
        case group::kWidthFactor: state.xScale = item.resval.rreal; break;
        case group::kPriorSize: state.priorSize = item.resval.rreal; break;
        // Brought into one turn here, as the audit takes an angle outside it for an error. The
        // sizes and the width factor are stored as read and are left to the audit.
        case group::kObliquingAngle: state.obliquingAngle = kodb::normalizedAngle(item.resval.rreal); break;
        case group::kFlags: {
            const std::int32_t value = item.resval.rint;
            // Data handed over in a bag filer must not turn a dependent style into one of the
            // drawing's own, so flags without 16 are refused for it.
            if (filer->filerType() == KoDb::kBagFiler && isDependent() && (value & 16) == 0) {
                filer->setError(Tarn::eInvalidSymTableFlag, kodb::messageText(kodb::msg::dependentStyleFlags), value);
                return filer->filerStatus();
            }
            // Bit 32 is not passed on: a value of 52 reaches setLegacyFlags as 20, and the style
            // is vertical and no shape file.
            state.setLegacyFlags(static_cast<std::uint8_t>(value & ~32));
            state.isShapeFile = (value & 1) != 0;
            state.isVertical = (value & 4) != 0;
            flagged = true;
            break;
        }
        case group::kGenerationFlags: state.flagBits = static_cast<std::uint8_t>(item.resval.rint); break;
        default: break;
        }
    }
    if (filer->filerStatus() != Tarn::eOk)
        return filer->filerStatus();
    // The name group must be there even for a shape file, which has it with an empty text; absence
    // and emptiness are different cases here.
    if (!named) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::styleWithoutName),
                        u"KoDbTextStyleTableRecord");
        return filer->filerStatus();
    }
    // Tested only after the loop, since the flags that tell a shape file may follow the name.
    if (state.isShapeFile && !name.empty()) {
        filer->setError(Tarn::eInvalidTextStyle, kodb::messageText(kodb::msg::shapeFileWithName), name.c_str());
        return filer->filerStatus();
    }
    if (!flagged) {
        filer->setError(Tarn::eMissingZtxField, kodb::messageText(kodb::msg::styleWithoutFlags),
                        u"KoDbTextStyleTableRecord");
        return filer->filerStatus();
    }
    if (!state.isShapeFile) {
        if (kodb::checkNameLength(name.c_str(), !oldFile) != Tarn::eOk) {
            filer->setError(Tarn::eInvalidSymbolTableName, kodb::messageText(kodb::msg::styleNameTooLong),
                            name.c_str());
            return filer->filerStatus();
        }
        // A '|' joins a reference's name to the name of its style, as in "plan|Notes", so it is
        // accepted only in a dependent record.
        if (name.find(u'|') != std::u16string::npos && !isDependent()) {
            filer->setError(Tarn::eInvalidSymbolTableName, kodb::messageText(kodb::msg::styleBarOutsideXref),
                            name.c_str());
            return filer->filerStatus();
        }
    }
    // The pending flag stays set, so the next close takes the outline font from the extended data
    // or from the file name.
    state.clearOutlineFont();
    return filer->filerStatus();
}

// The old procedural form

namespace {

// The target needs room for `longest` units and the terminator. With a longest of 4, "abcdef"
// becomes "abcd"; a shorter text is copied whole.
void copyCut(const std::u16string& text, char16_t* target, std::size_t longest)
{
    const std::size_t length = std::min(text.size(), longest);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), target);
    target[length] = 0;
}

} // namespace

Tarn::ErrorStatus KoDbImpTextStyleTableRecord::getLegacyRecord(s_hdr& common) const
{
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::getLegacyRecord(common);
    if (base != Tarn::eOk)
        return base;
    // The caller must pass an s_tstyle through its common header, as the fields below are written
    // past that header.
    auto& out = static_cast<s_tstyle&>(common);
    if (isShapeFile)
        out.flags |= s_tstyle::kShapeFile;
    if (isVertical)
        out.flags |= s_tstyle::kVertical;
    out.textSize = textSize;
    out.xScale = xScale;
    out.obliquingAngle = obliquingAngle;
    out.flagBits = flagBits;
    out.priorSize = priorSize;
    copyCut(hasFileName ? fileName : std::u16string(), out.fontFile, s_tstyle::kFileLength);
    copyCut(hasBigFontFileName ? bigFontFileName : std::u16string(), out.bigFontFile, s_tstyle::kFileLength);
    // Between a read and the next close the outline font is still in the extended data.
    OutlineFontData font{typeface, bold, italic, charset, pitchAndFamily};
    const auto* record = static_cast<const KoDbTextStyleTableRecord*>(publicObject());
    // The data is read into a local copy, so this const method leaves the state pending. Without
    // font data the style is reported with no typeface, though its file name might give one at the
    // next close.
    if (fontDataPending && !readFontXData(*record, font)) {
        font.typeface.clear();
        font.bold = 0;
        font.italic = 0;
    }
    const std::u16string native =
        font.typeface.empty() ? std::u16string() : koFontInfo().imp().TypefaceEnglishToNative(font.typeface);
    copyCut(native, out.typeface, s_tstyle::kTypefaceLength);
    out.bold = font.bold;
    out.italic = font.italic;
    out.charSet = font.charset;
    out.pitchAndFamily = font.pitchAndFamily;
    return Tarn::eOk;
}

Tarn::ErrorStatus KoDbImpTextStyleTableRecord::setFromLegacyRecord(const s_hdr& common)
{
    changeStamp = nextChangeStamp();
    const Tarn::ErrorStatus base = KoDbImpSymbolTableRecord::setFromLegacyRecord(common);
    if (base != Tarn::eOk)
        return base;
    const auto& in = static_cast<const s_tstyle&>(common);
    // Flags of 128 and above mark a record without usable values, so the style is emptied and the
    // rest of the structure is not read.
    if (in.flags >= 128) {
        isShapeFile = false;
        isVertical = false;
        textSize = 0.0;
        xScale = 1.0;
        obliquingAngle = 0.0;
        flagBits = 0;
        priorSize = 0.0;
        fileName.clear();
        hasFileName = false;
        bigFontFileName.clear();
        hasBigFontFileName = false;
        return Tarn::eOk;
    }
    isShapeFile = (in.flags & s_tstyle::kShapeFile) != 0;
    isVertical = (in.flags & s_tstyle::kVertical) != 0;
    textSize = in.textSize;
    xScale = in.xScale;
    obliquingAngle = in.obliquingAngle;
    flagBits = in.flagBits;
    priorSize = in.priorSize;
    fileName = in.fontFile;
    // The fixed arrays cannot show whether a name was missing or empty, so an empty one counts as
    // not given.
    hasFileName = !fileName.empty();
    bigFontFileName = in.bigFontFile;
    hasBigFontFileName = !bigFontFileName.empty();
    typeface.clear();
    // A shape file has no outline font, so these values are zeroed whatever the structure holds.
    if (isShapeFile) {
        bold = italic = charset = pitchAndFamily = 0;
    } else if (in.typeface[0] != 0) {
        typeface = koFontInfo().TypefaceNativeToEnglish(in.typeface);
        bold = in.bold;
        italic = in.italic;
        charset = in.charSet;
        pitchAndFamily = in.pitchAndFamily;
    }
    return Tarn::eOk;
}

// The audit

namespace {

constexpr double kSmallestSize = 1e-50;

// Zero passes as it does in setTextSize, and a negative size counts as too small.
bool sizeTooSmall(double size)
{
    return size != 0.0 && size < kSmallestSize;
}

bool obliquingOutOfRange(double angle)
{
    // The stored angle must already lie within one turn: -0.1 is an error here, although
    // setObliquingAngle would accept and convert it.
    const bool normalised = std::isfinite(angle) && angle >= 0.0 && angle < kTwoPi;
    return !normalised || (angle > kLowestObliquing && angle < kHighestObliquing);
}

} // namespace

Tarn::ErrorStatus KoDbTextStyleTableRecord::audit(KoDbAuditInfo* auditInfo)
{
    // Write access is needed only when errors are to be repaired; a mere check works on a record
    // open for read.
    if (auditInfo && auditInfo->fixErrors())
        assertWriteEnabled();
    const Tarn::ErrorStatus base = KoDbSymbolTableRecord::audit(auditInfo);
    // The style's own values are checked in the first pass alone, so a finding is not counted
    // twice.
    if (!auditInfo || auditInfo->auditPass() != KoDbAuditInfo::PASS1 || base == Tarn::eUnrecoverableErrors)
        return base;
    KoDbImpTextStyleTableRecord& state = styleState(*this);
    std::int32_t found = 0;
    std::int32_t fixed = 0;
    // Reports and counts a finding, and repairs it only when the audit may fix errors. The
    // difference between `found` and `fixed` decides the status at the end.
    auto check = [&](bool wrong, const char16_t* item, const char16_t* finding, const char16_t* standard, auto repair) {
        if (!wrong)
            return;
        auditInfo->printError(this, item, finding, standard);
        auditInfo->errorsFound(1);
        ++found;
        if (auditInfo->fixErrors()) {
            repair();
            auditInfo->errorsFixed(1);
            ++fixed;
        }
    };
    check(sizeTooSmall(state.textSize), u"Text Size", u"Too Small", u"0.0", [&] { state.textSize = 0.0; });
    check(sizeTooSmall(state.priorSize), u"Prior Size", u"Too Small", u"0.0", [&] { state.priorSize = 0.0; });
    // The negated test catches NaN as well. The range is wider than the one setXScale allows, so a
    // factor of 200 that was read from a file is left alone.
    check(!(state.xScale >= 0.001 && state.xScale <= 1000.0), u"Scale Factor", u"Not in Range", u"1.0",
          [&] { state.xScale = 1.0; });
    check(obliquingOutOfRange(state.obliquingAngle), u"obliquing angle", u"wrong quadrant", u"0",
          [&] { state.obliquingAngle = 0.0; });
    if (found == 0)
        return base;
    // Two findings with repair give eFixedAllErrors, and without repair eLeftErrorsUnfixed. Errors
    // that the base class left standing keep the second result even when everything found here was
    // repaired.
    return fixed == found && base != Tarn::eLeftErrorsUnfixed ? Tarn::eFixedAllErrors : Tarn::eLeftErrorsUnfixed;
}
