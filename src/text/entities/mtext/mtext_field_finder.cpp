// Whether MText contents are a single field: the in-place editor over an MText of the finder's own.

#include "text/entities/mtext/mtext_field_finder.h"

#include <kodb/text/editor/in_place_editor.h>
#include <kodb/text/entities/mtext.h>

#include "text/entities/mtext/mtext_imp.h"

namespace kodb {

MTextFieldFinder::MTextFieldFinder(KoDbObjectId target) : mTarget(target), mText(std::make_unique<KoDbMText>()) {}

MTextFieldFinder::~MTextFieldFinder() = default;

bool MTextFieldFinder::singleField(std::u16string_view contents)
{
    if (contents.empty())
        return false;
    KoDbImpMText& m = *mText->mtextImp();
    m.contents.assign(contents);
    kodb::text::MTextLayoutRequest request = m.layoutRequest(m.currentData());
    // The text is laid out in the drawing of the object it belongs to.
    if (KoDbDatabase* drawing = mTarget.database())
        request.database = drawing;
    text::InPlaceEditor editor(request);
    editor.select_all();
    return editor.single_field_active();
}

} // namespace kodb
