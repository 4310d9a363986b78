// What a data link's update asks of the objects that it feeds.

#include "tables/data/links/data_link_imp.h"

Tarn::ErrorStatus kodb::datalink::updateTarget(KoDbObject&, KoDbDataLink&, const KoDbObjectId&, KoDb::UpdateDirection,
                                               std::uint32_t)
{
    return Tarn::eNotApplicable;
}
