// MText contents and rich text come from pasted text and from files: the scanner, the emitter, the find service and
// the rich-text reader must take any of it. What the emitter writes must scan back to the same objects, and
// replacing a text by itself must leave the contents exactly as they were.

#include "text/markup/text_find.h"

#include <kodb/platform/interop/utf8.h>
#include <kodb/text/markup/emitter.h>
#include <kodb/text/markup/rich_text.h>
#include <kodb/text/markup/text_find.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

std::u16string rewritten(const std::u16string& contents)
{
    CMEmitter emitter;
    (void)emitter.Scan(contents.c_str());
    emitter.ReduceObjects();
    return emitter.Emit();
}

void checkSameReplacement(const std::u16string& contents, const std::u16string& find)
{
    if (find.empty())
        return;
    // With case matched: otherwise an occurrence in other case takes the case of the replacement.
    CKoTextFind search;
    search.SetPattern(find.c_str(), find.c_str(), KoDbTextFindOption::kMatchCase);
    search.LoadMarkup(contents);
    for (int guard = 0; guard < 10000 && search.MatchStep(); ++guard)
        search.ReplaceInMarkup();
    if (search.RebuiltMarkup() != contents)
        std::abort();
    // Replacing by nothing and by more must stay within the pieces.
    CKoTextFind shrink;
    shrink.SetPattern(find.c_str(), u"", 0);
    shrink.LoadMarkup(contents);
    for (int guard = 0; guard < 10000 && shrink.MatchStep(); ++guard)
        shrink.ReplaceInMarkup();
    (void)shrink.RebuiltMarkup();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::u16string text = kodb::platform::utf16FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
    // The scanner takes terminated text: it ends at the first zero, as the contents of an entity do.
    text = text.substr(0, text.find(u'\0'));

    const std::u16string once = rewritten(text);
    if (rewritten(once) != once)
        std::abort();

    // The search text is what the contents show; a piece of it replaced by itself changes nothing.
    CKoTextFind probe;
    probe.SetPattern(u"x", nullptr, 0);
    probe.LoadMarkup(text);
    const std::u16string& shown = probe.CurrentText();
    checkSameReplacement(text, shown.substr(shown.size() / 3, 3));

    CRTFToMText reader;
    reader.enclose = (size & 1) != 0;
    const std::u16string mtext = reader.Convert(text);
    (void)rewritten(mtext);
    return 0;
}
