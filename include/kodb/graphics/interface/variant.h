#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>
#include <memory>

class KoCmColor;
class KoString;
struct resbuf;

namespace kodb {
struct ImpVariant;
}

/// The graphics interface's general value: a boolean, an integer, a real, a colour, a text, or a table of named
/// elements that are variants themselves, nested to any depth. Procedural textures describe themselves with it.
///
/// Element names compare without regard to case. A table keeps its elements ordered by a key that the process
/// gives each name the first time it sees it (under any operation, look-ups included), so elements enumerate in
/// the order in which the process first met their names, not in the order they were set.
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
    ~KoGiVariant() override;
    KoGiVariant& operator=(const KoGiVariant& other);

    /// Copies another variant, a table element by element. eInvalidInput, leaving this one empty, when the source
    /// is not a variant.
    Tarn::ErrorStatus copyFrom(const KoRxObject* other) override;
    /// Same type and value; reals exactly, tables element by element under the same names.
    virtual bool operator==(const KoGiVariant& other) const;

    VariantType type() const;
    /// Each drops what the variant held, elements included.
    void set(bool value);
    void set(std::int32_t value);
    void set(double value);
    void set(const KoString& value);
    void set(const KoCmColor& value);

    /// A boolean, or an integer not 0; false for the rest.
    bool asBoolean() const;
    /// An integer; 0 for the rest.
    std::int32_t asInt() const;
    /// A real, or an integer converted; 0 for the rest.
    double asDouble() const;
    /// A colour; a default colour for the rest.
    KoCmColor asColor() const;
    /// A text; empty for the rest.
    KoString asString() const;

    /// The number of elements of a table; 0 for the rest.
    std::int32_t getElemCount() const;
    /// Copies the element of a name into value: eNotApplicable for a variant that is not a table, eKeyNotFound
    /// for a name it lacks.
    Tarn::ErrorStatus getElem(const char16_t* name, KoGiVariant& value) const;
    /// The element of a name, null when there is none; owned by the table.
    const KoGiVariant* getElem(const char16_t* name) const;
    /// Sets the element of a name, making the variant a table (dropping any other value first).
    void setElem(const char16_t* name, const KoGiVariant& value);
    void deleteElem(const char16_t* name);
    /// The element at a position in key order (a negative index counts as 0) and, through name, a copy of its name
    /// that the caller frees with free(). Null for a variant that is not a table or a position past the last.
    KoGiVariant* getElemAt(std::int32_t index, char16_t*& name);
    /// The same, copying the element into value: eNotApplicable for a variant that is not a table, eOutOfRange
    /// for a position past the last.
    Tarn::ErrorStatus getElemAt(std::int32_t index, char16_t*& name, KoGiVariant& value);

private:
    std::unique_ptr<kodb::ImpVariant> mImp;
};

/// The result-buffer form of a variant, appended to a chain whose head may be null: 291 boolean, 271 integer,
/// 469 real, 301 text; a colour as 62 index, then 420 true colour or 290 0, then 430 colour-book key or 291 0; a
/// table as 300 name and the element's items for each element, then 292. eOutOfRange for an undefined variant
/// (nothing is appended), eOutOfMemory when a node cannot be made.
KODB_API Tarn::ErrorStatus kogiVariantToResbuf(const KoGiVariant& variant, resbuf*& chain);

/// Reads the elements of a table from a chain into a variant, from at up to the 292 that ends the table; at is
/// then behind it. A 292 that comes while a name waits for its value is an empty nested table. eBadZtxSequence for
/// a value without a name, an unknown code, a colour without its two following items, the end of the chain
/// before 292, or tables nested deeper than kogiVariantMaxDepth.
KODB_API Tarn::ErrorStatus kogiVariantFromResbuf(const resbuf*& at, KoGiVariant& table);
inline constexpr std::int32_t kogiVariantMaxDepth = 64;
