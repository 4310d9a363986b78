#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoGePoint2d;
class KoGiImpTextStyle;
class KoGiWorldDraw;

/// The text style that callers hand to the graphics interface with a string: its fonts (a shape file and big font,
/// or an outline typeface), size, width factor, obliquing, tracking, and the backward, upside-down, vertical,
/// underline and overline settings. It loads its fonts into the current fonts of the shape engine and measures
/// strings in them. Setters never fail: values out of range are replaced or ignored as each one says.
class KODB_API KoGiTextStyle : public KoRxObject
{
public:
    KORX_DECLARE_MEMBERS(KoGiTextStyle);

    KoGiTextStyle();
    KoGiTextStyle(const char16_t* fontName, const char16_t* bigFontName, double textSize, double xScale,
                  double obliquingAngle, double trackingPercent, bool isBackward, bool isUpsideDown, bool isVertical,
                  bool isOverlined, bool isUnderlined, const char16_t* styleName = nullptr);
    ~KoGiTextStyle() override;
    KoGiTextStyle(const KoGiTextStyle&) = delete;
    KoGiTextStyle& operator=(const KoGiTextStyle&) = delete;

    /// Makes the style's fonts current. Bit 0 set: usable; 2: the font did not load; 4: the big font did not
    /// load; 8 and 16: a substitute was loaded for the font or the big font.
    virtual std::int32_t loadStyleRec() const;
    /// A size not above 0 becomes the default text size (0.2 without a working drawing).
    virtual void setTextSize(double size);
    /// 0 becomes 1.
    virtual void setXScale(double xScale);
    /// An angle between 85 and 275 degrees (both excluded) becomes 0.
    virtual void setObliquingAngle(double obliquingAngle);
    /// Kept only from 0.75 to 4.
    virtual void setTrackingPercent(double trackPercent);
    virtual void setBackward(bool isBackward);
    virtual void setUpsideDown(bool isUpsideDown);
    virtual void setVertical(bool isVertical);
    virtual void setUnderlined(bool isUnderlined);
    virtual void setOverlined(bool isOverlined);
    /// Stores the font file name; the file of an installed outline font ("ttf") also gives the typeface.
    virtual void setFileName(const char16_t* fontName);
    /// Stores the big font file name; null leaves it.
    virtual void setBigFontFileName(const char16_t* bigFontFileName);

    virtual double textSize() const;
    virtual double xScale() const;
    virtual double obliquingAngle() const;
    virtual double trackingPercent() const;
    virtual bool isBackward() const;
    virtual bool isUpsideDown() const;
    virtual bool isVertical() const;
    virtual bool isUnderlined() const;
    virtual bool isOverlined() const;
    virtual const char16_t* fileName() const;
    virtual const char16_t* bigFontFileName() const;

    /// The width and height of a string at this style's size (count -1: all of it; raw suppresses the codes).
    virtual KoGePoint2d extents(const char16_t* text, bool penups, std::int32_t length, bool raw,
                                KoGiWorldDraw* context = nullptr) const;
    virtual const char16_t* styleName() const;
    /// Null clears the name; a name that is not a valid symbol name gives eInvalidInput.
    virtual Tarn::ErrorStatus setStyleName(const char16_t* name);
    /// Sets the outline typeface (null clears it) with its weight, slant, character set and pitch and family.
    virtual Tarn::ErrorStatus setFont(const char16_t* typeface, bool bold, bool italic, std::int32_t charset,
                                      std::int32_t pitchAndFamily);
    /// The typeface is a copy the caller frees with delete[]; null when there is none.
    virtual Tarn::ErrorStatus font(char16_t*& typeface, bool& bold, bool& italic, std::int32_t& charset,
                                   std::int32_t& pitchAndFamily) const;
    /// The box of a string at this style's size.
    virtual Tarn::ErrorStatus extentsBox(const char16_t* text, bool penups, std::int32_t length, bool raw,
                                         KoGePoint2d& min, KoGePoint2d& max, KoGiWorldDraw* context = nullptr) const;
    /// 1.0 switches tracking off, any other value on.
    virtual void setTrackKerning(double trackPercent) const;
    virtual bool preLoaded() const;
    virtual void setPreLoaded(bool loaded);

private:
    /// Takes the face of an outline font that was loaded in place of the style's font.
    void takeLoadedFace(const char16_t* loadedName) const;

    KoGiImpTextStyle* mImp = nullptr;
};

class KoDbObjectId;

/// Fills a style from the text style record of an id (its fonts, size, width, slant and flags); tracking,
/// underline and overline stay. eNullObjectId, eNotThatKindOfClass for an id of another kind, or the open's status.
KODB_API Tarn::ErrorStatus fromKoDbTextStyle(KoGiTextStyle& style, const KoDbObjectId& styleId);
/// Fills the text style record of an id from a style; the record is opened for write and closed again.
KODB_API Tarn::ErrorStatus toKoDbTextStyle(const KoDbObjectId& styleId, const KoGiTextStyle& style);
/// Fills the record of the name in the text style table of the host's working database from a style, adding the
/// record when the table has none of that name, and gives its id. The style takes the name first (eInvalidInput
/// for a null name, eInvalidSymbolTableName for one that it refuses); eNoDatabase without a working database;
/// eOutOfMemory when a new record cannot be made; else the status of the table or of the filling.
KODB_API Tarn::ErrorStatus toKoDbTextStyle(KoGiTextStyle& style, const char16_t* name, KoDbObjectId& styleId);
KODB_API Tarn::ErrorStatus toKoDbTextStyle(KoGiTextStyle& style, const char16_t* name);
/// As above under the style's own name; a style without one is named "+KOGI" and a hexadecimal number that no
/// record of the table has.
KODB_API Tarn::ErrorStatus toKoDbTextStyle(KoGiTextStyle& style, KoDbObjectId& styleId);
