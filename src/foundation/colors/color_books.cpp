/*
 * Looks up a colour by book name and colour name in the books that color.dll supplies, and copies
 * the entry found into the caller's colour. The module is loaded for this one call: its update
 * entry receives the host's book location first, and only then is the collection fetched and
 * searched, book before colour.
 */
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/color_books.h>
#include <kodb/platform/modules/module.h>

#include <string>

namespace {

void makeNone(KoCmColor& color)
{
    (void)color.setColorMethod(KoCmEntityColor::kNone);
}

} // namespace

// When the module can't be loaded, the colour keeps its old value; the other error returns set its
// method to none.
Tarn::ErrorStatus kocmGetColorFromColorBookName(KoCmColor& color, const char16_t* bookName, const char16_t* colorName)
{
    if (!bookName || !colorName) {
        makeNone(color);
        return Tarn::eBadColor;
    }
    kodb::platform::Module module;
    if (module.load(u"color.dll") != kodb::platform::SystemError::success)
        return Tarn::eNotImplementedYet;
    // Copies, in case the module's work moves what the caller's texts point into.
    const std::u16string book(bookName), name(colorName);
    const auto update = reinterpret_cast<KoCmUpdateColorBooks>(module.entry("UpdateColorBooks"));
    const auto books = reinterpret_cast<KoCmGetColorBooks>(module.entry("GetColorBooks"));
    const char16_t* location = kodb::hostColorBookLocation();
    // A missing location or entry point counts as status 1, so books is never called through a
    // null pointer or before a successful update.
    const std::int32_t status = location && update && books ? update(location) : 1;
    Tarn::ErrorStatus result = Tarn::eOk;
    KoCmColorBookCollection* collection = status == 0 ? books() : nullptr;
    if (!collection || collection->bookCount() == 0) {
        result = Tarn::eInvalidInput;
    } else {
        KoCmColorBook* found = collection->bookNamed(book.c_str(), true);
        std::int32_t index = 0;
        const KoCmColorBase* entry = found ? found->colorNamed(name.c_str(), &index, true) : nullptr;
        if (entry)
            color = *entry;
        else
            result = Tarn::eBadColor;
    }
    if (result != Tarn::eOk)
        makeNone(color);
    (void)module.unload();
    return result;
}
