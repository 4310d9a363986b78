#pragma once

class KoDbDatabase;
class KoDbDgnItem;

namespace kodb::underlays {

/// While it lives, the entities of a design item's converted drawing that are set up for drawing take their
/// traits from the item, and their layers become placeholder layers of the drawing that shows them. Guards nest.
class DrawingDgnContent
{
public:
    DrawingDgnContent(const KoDbDgnItem* item, const KoDbDatabase* content, KoDbDatabase* drawing);
    ~DrawingDgnContent();
    DrawingDgnContent(const DrawingDgnContent&) = delete;
    DrawingDgnContent& operator=(const DrawingDgnContent&) = delete;

    const KoDbDgnItem* item() const { return mItem; }
    const KoDbDatabase* content() const { return mContent; }
    KoDbDatabase* drawing() const { return mDrawing; }

private:
    const KoDbDgnItem* mItem;
    const KoDbDatabase* mContent;
    KoDbDatabase* mDrawing;
    const DrawingDgnContent* mOuter;
};

} // namespace kodb::underlays
