#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoCmColor;
class KoGiImpVariant;
class KoString;
struct resbuf;

/// The general value of the graphics interface: a boolean, an integer, a real, a colour, a text, or a table of
/// named variants nested to any depth. Element names compare without regard to case; a table enumerates its
/// elements in the order in which the process first saw their names.
class KODB_API KoGiVariant : public KoRxObject
{
    KORX_DECLARE_MEMBERS(KoGiVariant);

public:
    enum VariantType : std::int32_t {
        kUndefined = 0,
        kBoolean = 1,
        kInt = 2,
        kDouble = 3,
        kColor = 4,
        kString = 5,
        kTable = 6,
    };

    KoGiVariant();
    explicit KoGiVariant(bool value);
    explicit KoGiVariant(std::int32_t value);
    explicit KoGiVariant(double value);
    explicit KoGiVariant(const KoString& value);
    explicit KoGiVariant(const KoCmColor& value);
    KoGiVariant(const KoGiVariant& other);
    KoGiVariant& operator=(const KoGiVariant& other);
    ~KoGiVariant() override;

    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    virtual bool operator==(const KoGiVariant& other) const;

    VariantType type() const;
    /// Each setter clears the variant (a table loses its elements) and stores the value.
    void set(bool value);
    void set(std::int32_t value);
    void set(double value);
    void set(const KoString& value);
    void set(const KoCmColor& value);

    bool asBoolean() const;
    std::int32_t asInt() const;
    double asDouble() const;
    KoCmColor asColor() const;
    KoString asString() const;

    /// eNotApplicable for a variant that is no table, eKeyNotFound.
    Tarn::ErrorStatus getElem(const char16_t* name, KoGiVariant& value) const;
    const KoGiVariant* getElem(const char16_t* name) const;
    /// Makes the variant a table (clearing another value) and sets one element.
    void setElem(const char16_t* name, const KoGiVariant& value);
    void deleteElem(const char16_t* name);
    std::int32_t getElemCount() const;
    /// The element at a position in key order (below 0 counts as 0), and its name as a new text that the caller
    /// frees with free(); null for another type or an index past the count.
    KoGiVariant* getElemAt(std::int32_t index, char16_t*& name);
    /// eNotApplicable, eOutOfRange.
    Tarn::ErrorStatus getElemAt(std::int32_t index, char16_t*& name, KoGiVariant& value);

    /// The result-buffer form of a table's elements (of any variant for the nested ones): eOutOfRange for an
    /// undefined variant. The chain is appended behind *last.
    Tarn::ErrorStatus toResbuf(resbuf*& first, resbuf*& last) const;
    /// Reads elements into this table from a chain until its closing 292, moving chain behind it. Nested tables
    /// deeper than kMaxDepth, a value without a name and a chain that ends early give eBadZtxSequence.
    Tarn::ErrorStatus fromResbuf(const resbuf*& chain);

    static constexpr int kMaxDepth = 64;

private:
    KoGiImpVariant* mImp;
};
