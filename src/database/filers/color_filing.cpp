#include <kodb/database/entities/complex_color.h>
#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>
#include <kodb/foundation/basics/format_versions.h>
#include <kodb/foundation/colors/color.h>

#include <cstdlib>
#include <string>

// The filing of colours, defined beside the filers that it needs. From the 2004 format on (versions above 23) a
// colour travels as its packed value with its names; earlier formats keep only the colour index.

namespace {

constexpr std::int32_t kLastIndexOnlyVersion = KoDb::kZsf2004;
// An index word of this value announces an embedded complex colour instead of a plain one.
constexpr std::uint16_t kComplexColorMark = 265;
constexpr int kLastGroupCodeOffset = 7;
constexpr std::int16_t kIndexGroup = 62;
constexpr std::int16_t kTrueColorGroup = 420;
constexpr std::int16_t kNameGroup = 430;
// The index group's value when it is absent, which no index has.
constexpr std::int32_t kNoIndex = 258;
constexpr std::uint32_t kRgbMask = 0x00FFFFFF;

bool writesTrueColor(const KoDbZsfFiler* filer)
{
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    return filer->zsfVersion(version, maintenance) == Tarn::eOk && version > kLastIndexOnlyVersion;
}

// An embedded complex colour is read into a temporary and dropped.
Tarn::ErrorStatus skipComplexColor(KoDbZsfFiler* filer)
{
    KoCmComplexColor embedded;
    return embedded.zsfIn(filer);
}

// A name as the filer hands it out, copied to the caller and freed.
Tarn::ErrorStatus readName(KoDbZsfFiler* filer, std::u16string& name)
{
    char16_t* text = nullptr;
    const Tarn::ErrorStatus status = filer->readString(&text);
    name = text ? text : u"";
    std::free(text);
    return status;
}

} // namespace

Tarn::ErrorStatus KoCmColor::zsfOutAsTrueColor(KoDbZsfFiler* filer) const
{
    Tarn::ErrorStatus status = filer->writeUInt16(0);
    if (status == Tarn::eOk)
        status = filer->writeUInt32(color());
    if (status == Tarn::eOk)
        status = filer->writeUInt8(mNameFlags);
    if (status == Tarn::eOk && hasColorName())
        status = filer->writeString(mColorName ? mColorName : u"");
    if (status == Tarn::eOk && hasBookName())
        status = filer->writeString(mBookName ? mBookName : u"");
    return status;
}

Tarn::ErrorStatus KoCmColor::zsfOut(KoDbZsfFiler* filer) const
{
    if (writesTrueColor(filer))
        return zsfOutAsTrueColor(filer);
    return filer->writeUInt16(colorIndex());
}

// The value, the flags and the names, as the formats with true colours keep them behind the index word. The
// flags stay as read even when a later read fails.
Tarn::ErrorStatus KoCmColor::zsfInValueAndNames(KoDbZsfFiler* filer)
{
    std::uint32_t value = 0;
    Tarn::ErrorStatus status = filer->readUInt32(&value);
    if (status != Tarn::eOk)
        return status;
    (void)setColor(value); // a value of no known method leaves the colour as it was
    std::uint8_t flags = 0;
    status = filer->readUInt8(&flags);
    mNameFlags = flags;
    if (status != Tarn::eOk)
        return status;
    std::u16string colorName, bookName;
    if ((mNameFlags & kHasColorName) && (status = readName(filer, colorName)) != Tarn::eOk)
        return status;
    if ((mNameFlags & kHasBookName) && (status = readName(filer, bookName)) != Tarn::eOk)
        return status;
    freeNames();
    if (mNameFlags & kHasColorName)
        mColorName = duplicateName(colorName);
    if (mNameFlags & kHasBookName)
        mBookName = duplicateName(bookName);
    return Tarn::eOk;
}

Tarn::ErrorStatus KoCmColor::zsfIn(KoDbZsfFiler* filer)
{
    const bool trueColor = writesTrueColor(filer);
    std::uint16_t word = 0;
    Tarn::ErrorStatus status = filer->readUInt16(&word);
    if (status != Tarn::eOk)
        return status;
    if (word == kComplexColorMark)
        return skipComplexColor(filer);
    if (!trueColor) {
        (void)setColorIndex(word);
        return status;
    }
    return zsfInValueAndNames(filer);
}

Tarn::ErrorStatus KoCmColor::zsfInAsTrueColor(KoDbZsfFiler* filer)
{
    std::uint16_t word = 0;
    Tarn::ErrorStatus status = filer->readUInt16(&word);
    if (status != Tarn::eOk)
        return status;
    if (word == kComplexColorMark && (status = skipComplexColor(filer)) != Tarn::eOk)
        return status;
    return zsfInValueAndNames(filer);
}

Tarn::ErrorStatus KoCmColor::ztxOut(KoDbZtxFiler* filer, int groupCodeOffset) const
{
    if (groupCodeOffset < 0 || groupCodeOffset > kLastGroupCodeOffset)
        return Tarn::eInvalidInput;
    KoDb::KoDbZsfVersion version{};
    KoDb::MaintenanceReleaseVersion maintenance{};
    if (filer->zsfVersion(version, maintenance) != Tarn::eOk || version <= kLastIndexOnlyVersion)
        return Tarn::eNotImplementedYet; // the caller writes the index itself
    const auto offset = static_cast<std::int16_t>(groupCodeOffset);
    switch (colorMethod()) {
    case KoCmEntityColor::kByLayer:
    case KoCmEntityColor::kByBlock:
    case KoCmEntityColor::kByTCI:
    case KoCmEntityColor::kByPen:
    case KoCmEntityColor::kForeground:
    case KoCmEntityColor::kNone:
        (void)filer->writeInt16(kIndexGroup + offset, static_cast<std::int16_t>(colorIndex()));
        break;
    case KoCmEntityColor::kByColor:
    case KoCmEntityColor::kLayerOff:
    case KoCmEntityColor::kLayerFrozen: {
        (void)filer->writeInt16(kIndexGroup + offset, static_cast<std::int16_t>(colorIndex()));
        (void)filer->writeInt32(kTrueColorGroup + offset, static_cast<std::int32_t>(color() & kRgbMask));
        const int keyLength = dictionaryKeyLength();
        if (hasColorName() && keyLength > 0) {
            std::u16string key(static_cast<std::size_t>(keyLength) + 1, u'\0');
            getDictionaryKey(key.data(), key.size());
            (void)filer->writeString(kNameGroup + offset, key.c_str());
        }
        break;
    }
    default: break;
    }
    return Tarn::eOk;
}

namespace {

// The next group when it has the code asked for; any other is handed back for the next read. The group's text
// stays the filer's.
bool readGroup(KoDbZtxFiler* filer, std::int16_t code, resbuf& item)
{
    item = resbuf{};
    if (filer->readResBuf(&item) == Tarn::eOk && item.restype == code)
        return true;
    (void)filer->pushBackItem();
    return false;
}

} // namespace

Tarn::ErrorStatus KoCmColor::ztxIn(KoDbZtxFiler* filer, int groupCodeOffset)
{
    if (groupCodeOffset < 0 || groupCodeOffset > kLastGroupCodeOffset)
        return Tarn::eInvalidInput;
    const auto offset = static_cast<std::int16_t>(groupCodeOffset);
    resbuf item{};
    std::int32_t index = kNoIndex;
    if (readGroup(filer, kIndexGroup + offset, item))
        index = item.resval.rint;
    // Whether the true colour was there at all: a true black reads as 0 and is no less a colour.
    bool hasTrueColor = false;
    std::uint32_t trueColor = 0;
    if (readGroup(filer, kTrueColorGroup + offset, item)) {
        hasTrueColor = true;
        trueColor = static_cast<std::uint32_t>(item.resval.rlong);
    }
    std::u16string key;
    bool hasKey = false;
    if (readGroup(filer, kNameGroup + offset, item)) {
        hasKey = true;
        key = item.resval.rstring ? item.resval.rstring : u"";
    }

    if (index != kNoIndex && !hasTrueColor) {
        if (index == KoCmEntityColor::kACInone)
            (void)setColorMethod(KoCmEntityColor::kNone);
        else
            (void)setColorIndex(static_cast<std::uint16_t>(index));
        return Tarn::eOk;
    }
    if (hasTrueColor)
        (void)setColor((static_cast<std::uint32_t>(KoCmEntityColor::kByColor) << 24) | (trueColor & kRgbMask));
    if (hasKey)
        (void)setNamesFromDictionaryKey(key.c_str());
    return Tarn::eOk;
}
