// The filing of the primitives' parameters, one table per class.

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include "database/filers/exchange/shared_group_codes.h"
#include "database/filers/exchange/ztx_refusals.h"
#include "solids/history/primitives/primitive_support.h"

#include <vector>

namespace kodb::history {
namespace {

// Writes and reads the parameters a caller passes as a list of pointers, to the zsf filer by
// position and to the ztx filer by group code under a subclass marker. Both forms put the major
// and minor filing version ahead of the parameters. Because the zsf stream carries no codes, the
// writing and the reading call must pass the same list in the same order, while ztx items may come
// in another order and are matched by code.
constexpr std::int16_t kGroupMajor = 90;
constexpr std::int16_t kGroupMinor = 91;

// Both zsf functions ask this, so a filer of these two types that was given nothing on writing is
// not asked for anything on reading.
bool writesParameters(const KoDbZsfFiler* filer)
{
    const KoDb::FilerType type = filer->filerType();
    return type != KoDb::kIdFiler && type != KoDb::kPurgeFiler;
}

} // namespace

Tarn::ErrorStatus zsfOutParameters(KoDbZsfFiler* filer, std::initializer_list<FiledParameter> parameters)
{
    if (!writesParameters(filer))
        return Tarn::eOk;
    (void)filer->writeUInt32(KoDbShHistoryNode::kFilingMajor);
    (void)filer->writeUInt32(KoDbShHistoryNode::kFilingMinor);
    // A set integer pointer selects the 32-bit form; otherwise real is dereferenced, so it must be
    // set.
    for (const FiledParameter& parameter : parameters) {
        if (parameter.integer)
            (void)filer->writeInt32(*parameter.integer);
        else
            (void)filer->writeDouble(*parameter.real);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus zsfInParameters(KoDbZsfFiler* filer, std::initializer_list<FiledParameter> parameters)
{
    if (!writesParameters(filer))
        return Tarn::eOk;
    // The two version numbers are read to move past them; their values are not compared.
    std::uint32_t version = 0;
    if (filer->readUInt32(&version) != Tarn::eOk || filer->readUInt32(&version) != Tarn::eOk)
        return filer->filerStatus();
    for (const FiledParameter& parameter : parameters) {
        const Tarn::ErrorStatus read =
            parameter.integer ? filer->readInt32(parameter.integer) : filer->readDouble(parameter.real);
        // Parameters read before a failure keep their new values.
        if (read != Tarn::eOk)
            return filer->filerStatus();
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus ztxOutParameters(KoDbZtxFiler* filer, const char16_t* marker,
                                   std::initializer_list<FiledParameter> parameters)
{
    (void)filer->writeString(kodb::ztx::kSubclassMarker, marker);
    (void)filer->writeUInt32(kGroupMajor, KoDbShHistoryNode::kFilingMajor);
    (void)filer->writeUInt32(kGroupMinor, KoDbShHistoryNode::kFilingMinor);
    for (const FiledParameter& parameter : parameters) {
        if (parameter.integer)
            (void)filer->writeInt32(parameter.group, *parameter.integer);
        else
            (void)filer->writeDouble(parameter.group, *parameter.real);
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus ztxInParameters(KoDbZtxFiler* filer, const char16_t* marker,
                                  std::initializer_list<FiledParameter> parameters)
{
    if (!filer->atSubclassData(marker))
        return filer->filerStatus();
    bool majorMet = false;
    bool minorMet = false;
    // One mark per list position, so that a group that did not come can be named afterwards.
    std::vector<bool> met(parameters.size(), false);
    for (;;) {
        resbuf item{};
        if (filer->readResBuf(&item) != Tarn::eOk)
            break;
        if (item.restype == kGroupMajor) {
            majorMet = true;
            continue;
        }
        if (item.restype == kGroupMinor) {
            minorMet = true;
            continue;
        }
        bool known = false;
        std::size_t at = 0;
        for (const FiledParameter& parameter : parameters) {
            // A group met twice overwrites the earlier value. With groups 40 and 41 listed, an
            // item of group 41 sets the second target and met[1].
            if (parameter.group == item.restype) {
                if (parameter.integer)
                    *parameter.integer = item.resval.rlong;
                else
                    *parameter.real = item.resval.rreal;
                met[at] = true;
                known = true;
                break;
            }
            ++at;
        }
        // An unlisted group is left for whoever reads next, so it goes back to the filer and ends
        // the loop.
        if (!known) {
            (void)filer->pushBackItem();
            break;
        }
    }
    if (!majorMet)
        return refuseMissingZtxGroup(filer, kGroupMajor);
    if (!minorMet)
        return refuseMissingZtxGroup(filer, kGroupMinor);
    std::size_t at = 0;
    for (const FiledParameter& parameter : parameters) {
        if (!met[at++])
            return refuseMissingZtxGroup(filer, parameter.group);
    }
    return Tarn::eOk;
}

} // namespace kodb::history
