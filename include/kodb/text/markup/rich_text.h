#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>
#include <string_view>

/// Turns a drawing colour index (1 to 255, 0 by block, 256 by layer) into a colour value 0x00BBGGRR.
using KoRichTextIndexToColour = std::uint32_t (*)(void* context, std::int32_t drawingIndex);
/// Turns a colour value 0x00BBGGRR into a drawing colour index.
using KoRichTextColourToIndex = std::int32_t (*)(void* context, std::uint32_t colour);
/// Stands in for the built-in conversion of a rich-text size in twips into a drawing length; `characterSize` tells
/// a character height from other lengths.
using KoRichTextTwipsToLength = double (*)(void* context, std::int32_t twips, bool characterSize);
/// Stands in for the built-in conversion of a drawing length into twips.
using KoRichTextLengthToTwips = std::int32_t (*)(void* context, double length, bool characterSize);

/// Turns a rich-text (RTF) document into MText contents, such as text pasted into the MText editor. Format codes
/// are written only where the format changes; what MText cannot hold (pictures, style sheets, document
/// information) is left out. Fill the fields, then call Convert.
class KODB_API CRTFToMText
{
public:
    CRTFToMText();

    /// The MText contents of the document. Nothing in the document ends the conversion early.
    std::u16string Convert(std::u16string_view rtf) const;

    /// The style whose font is the base format; a style that cannot be opened leaves the base font empty.
    KoDbObjectId textStyle;
    /// The drawing height of the base format, and the rich-text size in twips that corresponds to it.
    double textHeight = 0.2;
    std::int32_t referenceSize = 480;
    /// The colour value of the base format.
    std::uint32_t defaultColour = 0;
    /// Encloses the result in "{" and "}" and writes changes without groups of their own.
    bool enclose = true;

    void* hookContext = nullptr;
    KoRichTextTwipsToLength lengthHook = nullptr;
    KoRichTextTwipsToLength sizeHook = nullptr;
    KoRichTextIndexToColour indexToColour = nullptr;
    KoRichTextColourToIndex colourToIndex = nullptr;

    /// What the typographic symbols of rich text become.
    std::u16string emDash = u"--";
    std::u16string enDash = u"-";
    std::u16string leftQuote = u"'";
    std::u16string rightQuote = u"'";
    std::u16string leftDoubleQuote = u"\"";
    std::u16string rightDoubleQuote = u"\"";
};

/// Turns MText contents into a rich-text (RTF) document, such as text put on the clipboard by the MText editor. It
/// writes what rich text can express: fonts, bold and italic, underline, colours, character size, paragraph
/// indents, alignment, spacing and tab stops, line and column breaks. Fill the fields, then call Convert.
class KODB_API CMTextToRTF
{
public:
    CMTextToRTF();

    /// The document; empty when the text style cannot be opened for read.
    std::u16string Convert(std::u16string_view contents) const;

    /// The style whose font starts the document (font 0).
    KoDbObjectId textStyle;
    double textHeight = 0.2;
    std::int32_t referenceSize = 480;
    /// The colour value of colour-table entry 0.
    std::uint32_t defaultColour = 0;
    /// Writes stacks with hidden marker groups, so that CRTFToMText gives them back.
    bool stackMarkers = false;
    /// Leaves out the "\par" that would close the document.
    bool noFinalParagraph = true;

    void* hookContext = nullptr;
    KoRichTextLengthToTwips lengthHook = nullptr;
    KoRichTextLengthToTwips sizeHook = nullptr;
    KoRichTextIndexToColour indexToColour = nullptr;
    KoRichTextColourToIndex colourToIndex = nullptr;
};
