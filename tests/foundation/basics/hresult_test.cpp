/*
 * Checks HRESULTFromTarnErrorStatus with a table of statuses and the codes expected for them.
 * Neighbouring statuses map to neighbouring codes within a run, and a status outside the runs
 * gives 0x8000FFFF.
 */
#include <kodb/foundation/basics/hresult.h>

#include <gtest/gtest.h>

TEST(HResult, MapsStatusesByRuns)
{
    // A set top bit marks a failure: 0x80200001 fails, while 0x0020003A is a success of the same
    // facility, 0x20. Within a run the distance is kept: eInetUnknownError is 50 past eInetBase,
    // and 0x102 + 50 = 0x134.
    const struct
    {
        std::int32_t status;
        std::uint32_t code;
    } cases[] = {
        {Tarn::eOk, 0},
        {Tarn::eNotImplementedYet, 0x80200001},
        {Tarn::eInvalidOpenState, 0x80200008},
        {Tarn::eHandleExists, 0x80200009},
        {Tarn::eZsfRecoveredOK, 0x0020003A},
        {Tarn::eZsfNotRecoverable, 0x8020003B},
        {Tarn::eCannotBeErasedByCaller, 0x80200065},
        {Tarn::eInvalidContext, 0x802000C9},
        {Tarn::eCreateFailed, 0x802000CB},
        {Tarn::eSetFailed, 0x802000CE},
        {Tarn::eRenameInvalidName, 0x802000DA},
        {Tarn::eObjectIsReferenced, 0x80200101},
        {Tarn::eInetBase, 0x00200102},
        {Tarn::eInetInCache, 0x00200103},
        {Tarn::eInetValidURL, 0x0020010E},
        {Tarn::eInetUnknownError, 0x80200134},
        {-1, 0x8000FFFF},
        {Tarn::eEntityInInactiveLayout, 0x8000FFFF},
        {19, 0x8000FFFF},
        {Tarn::eCannotBeResurrected, 0x8000FFFF},
        {Tarn::eBadColor, 0x8000FFFF},
        {Tarn::eNoThumbnailBitmap, 0x8000FFFF},
        {Tarn::eAlreadyActive, 0x8000FFFF},
        {Tarn::eVSAPIOnlyValues, 0x8000FFFF},
    };
    for (const auto& c : cases) {
        // The result is signed, so it is compared as unsigned to match the codes as written in the
        // table.
        EXPECT_EQ(static_cast<std::uint32_t>(HRESULTFromTarnErrorStatus(static_cast<Tarn::ErrorStatus>(c.status))),
                  c.code)
            << c.status;
    }
}
