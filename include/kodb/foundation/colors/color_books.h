#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>

#include <cstdint>

class KoCmColor;
class KoCmColorBase;

/// A colour book of a colour-book module: a named list of named colours. The module, which is not part of the
/// library, defines these classes; the library only asks them.
class KoCmColorBook
{
public:
    virtual ~KoCmColorBook() = default;
    /// The colour of a name, or null. `index` receives the colour's place in the book.
    virtual const KoCmColorBase* colorNamed(const char16_t* name, std::int32_t* index, bool ignoreCase) = 0;
};

/// The books that a colour-book module holds.
class KoCmColorBookCollection
{
public:
    virtual ~KoCmColorBookCollection() = default;
    virtual std::int32_t bookCount() const = 0;
    /// The book of a name, or null.
    virtual KoCmColorBook* bookNamed(const char16_t* name, bool ignoreCase) = 0;
};

/// The entries of the colour-book module "color.dll": the first reads the books at the host's colour-book location
/// and answers 0 on success; the second answers the collection, which the module keeps.
extern "C" {
using KoCmUpdateColorBooks = std::int32_t (*)(const char16_t* location);
using KoCmGetColorBooks = KoCmColorBookCollection* (*)();
}

/// Sets a colour to the colour of that name in the colour book of that name, with the names the book gives it.
/// eBadColor (the colour becomes none) for a null name or a book or colour the module does not know;
/// eNotImplementedYet, changing nothing, when the colour-book module cannot be loaded; eInvalidInput (the colour
/// becomes none) when it cannot read its books or holds none. The module is loaded for the call and let go after.
KODB_API Tarn::ErrorStatus kocmGetColorFromColorBookName(KoCmColor& color, const char16_t* bookName,
                                                         const char16_t* colorName);

namespace kodb {

/// The host's colour-book location, or null. Defined with the host's services.
const char16_t* hostColorBookLocation();

} // namespace kodb
