#pragma once

#include <kodb/database/ids/object_id.h>

#include <memory>
#include <string_view>

class KoDbMText;

namespace kodb {

/// Tells whether MText contents are one field and nothing besides, as the editor reads their fields: it lays the
/// contents out in an MText of its own, placed as the text of the target object would be (the drawing's own text
/// style, or the working drawing's without a target).
class MTextFieldFinder
{
public:
    explicit MTextFieldFinder(KoDbObjectId target = KoDbObjectId::kNull);
    ~MTextFieldFinder();
    MTextFieldFinder(const MTextFieldFinder&) = delete;
    MTextFieldFinder& operator=(const MTextFieldFinder&) = delete;

    KoDbObjectId target() const { return mTarget; }
    /// Whether the contents, all of them selected, are a single field.
    bool singleField(std::u16string_view contents);

private:
    KoDbObjectId mTarget;
    std::unique_ptr<KoDbMText> mText;
};

} // namespace kodb
