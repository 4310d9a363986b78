#pragma once

#include <kodb/platform/export.h>
#include <kodb/text/markup/scanner.h>

#include <cstdint>
#include <string>
#include <string_view>

/// The format in force where the emitter stands: what the codes written so far give. The emitter keeps it up to
/// date for subclasses and never reads it itself.
struct KODB_API CMEmitState
{
    CMEmitState() { Reset(); }
    void Reset();

    std::int32_t alignment;
    double widthFactor;
    double height;
    double obliqueAngle;
    double tracking;
};

/// Writes a list of markup objects back as MText contents. It is a scanner, so one object scans contents, lets
/// its owner change the objects in place and writes them out again. Each code is written by a virtual operation,
/// so a subclass can change how any code is written.
class KODB_API CMEmitter : public CMScanner
{
public:
    /// The most characters that one Emit() gives; the rest is cut off.
    static constexpr std::int32_t kCapacity = 32768;
    static constexpr std::int32_t kStateDepth = 32;

    CMEmitter();
    ~CMEmitter() override;

    /// Writes the whole list from a reset state. The text is the emitter's and stays valid until the next Emit()
    /// or the emitter's end; it is always terminated.
    virtual const char16_t* Emit();

    virtual void EmitAlignment(std::int32_t alignment);
    /// Appends one character while fewer than kCapacity have been written; drops it after that.
    virtual void EmitChar(char16_t character);
    virtual void EmitCharWidth(double width);
    virtual void EmitColorChange(std::int32_t color);
    virtual void EmitTrueColorChange(std::int32_t color);
    virtual void EmitDBC(std::int32_t lead, std::int32_t trail);
    virtual void EmitDelim();
    virtual void EmitFont(std::u16string_view name, std::int32_t bold, std::int32_t italic, std::int32_t charSet,
                          std::int32_t pitchAndFamily);
    virtual void EmitFontFile(std::u16string_view name, bool hasCharSet, std::int32_t charSet);
    virtual void EmitGroupStart();
    virtual void EmitGroupStop();
    virtual void EmitHeight(double height);
    virtual void EmitHeightMultiplier(double multiplier);
    virtual void EmitMIF(std::int32_t codePageIndex, char16_t character);
    virtual void EmitOblique(double angle);
    virtual void EmitOverlineStart();
    virtual void EmitOverlineStop();
    virtual void EmitParagraph();
    virtual void EmitStack(std::u16string_view text, std::int32_t length, std::int32_t scale);
    virtual void EmitToken(const char16_t* name, std::int32_t value);
    virtual void EmitToken(const char16_t* name);
    virtual void EmitTracking(double tracking);
    virtual void EmitUnderlineStart();
    virtual void EmitUnderlineStop();
    virtual void EmitParaChange(bool hasFirstIndent, double firstIndent, bool hasLeftIndent, double leftIndent,
                                bool hasTabs, std::int32_t tabCount, const double* tabs);

    /// Up to the text's terminator; a null text writes nothing.
    void EmitText(const char16_t* text);
    /// At most `count` characters, stopping early at a zero.
    void EmitText(const char16_t* text, std::int32_t count);
    void EmitText(std::u16string_view text);
    /// In plain decimal form, with as many digits as the scanner needs to read back the same value.
    void EmitReal(double value);
    void EmitInt(std::int32_t value);
    /// Writes every object of the list in order.
    void EmitObjects();

    const CMEmitState& State() const { return mStates[mStateIndex]; }

protected:
    /// Empties the output and resets the format state, as Emit() does before it writes.
    void startOutput();
    void PushState();
    void PopState();
    CMEmitState& currentState() { return mStates[mStateIndex]; }

private:
    static std::string shortestReadBack(double value);
    void emitBits(std::int32_t value);

    char16_t mBuffer[kCapacity + 1];
    std::int32_t mLength = 0;
    CMEmitState mStates[kStateDepth];
    std::int32_t mStateIndex = 0;
};
