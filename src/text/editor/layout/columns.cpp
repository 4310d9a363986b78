/*
 * Fits column settings to a block of text and carries them through the binary and exchange
 * records. The binary reader builds a whole object aside and hands it over once the record is
 * read. The exchange reader takes one group per call and changes the object in place, so the type
 * group has to come before the others. Individual heights are written only for dynamic columns
 * without automatic height. The scale of the background mask is decoded here as well.
 */
#include "text/editor/layout/columns.h"

#include <kodb/database/filers/zsf_filer.h>
#include <kodb/database/filers/ztx_filer.h>
#include <kodb/database/resbuf/resbuf.h>

#include <algorithm>

namespace kodb::text {

double TextEditorColumns::height(std::int32_t index) const
{
    return index >= 0 && index < num_heights() ? mHeights[static_cast<std::size_t>(index)] : 0.0;
}

void TextEditorColumns::set_height(std::int32_t index, double h)
{
    if (index < 0)
        return;
    // Only ever grows the list: storing index 3 in an empty one makes four entries, the first
    // three 0.
    if (index >= num_heights())
        mHeights.resize(static_cast<std::size_t>(index) + 1, 0.0);
    mHeights[static_cast<std::size_t>(index)] = h;
}

// Limits the width first and the gutter second, as the gutter's limit depends on the width. On
// false only the type is changed; count, width and the rest keep their values.
bool TextEditorColumns::validate(double W, double H, double h)
{
    if (mType == kNone || W == 0.0) {
        mType = kNone;
        return false;
    }
    // Only dynamic columns with heights of their own can do without a total height.
    if (H == 0.0 && (mType == kStatic || mAutoHeight)) {
        mType = kNone;
        return false;
    }
    double maxWidth = 0.0;
    double minWidth = h;
    if (mType == kStatic) {
        // With W 100, a count of 4 and h 5, a width must lie between 5 and 25, so 40 becomes 25.
        // If the text height is more than an equal share of W, the lower limit drops to that
        // share, so that the limits never cross.
        mCount = std::clamp(mCount, 2, kMaxCount);
        maxWidth = W / mCount;
        minWidth = std::min(h, maxWidth);
    } else {
        maxWidth = 10000.0 * h;
    }
    if (mWidth < minWidth)
        mWidth = minWidth;
    else if (mWidth > maxWidth)
        mWidth = maxWidth;
    const double maxGutter = mType == kStatic ? W - mCount * mWidth : 10000.0 * h;
    if (mGutter < 0.0)
        mGutter = 0.0;
    else if (mGutter > maxGutter)
        mGutter = maxGutter;
    return true;
}

// Uses the count already set. With one column or none, the width is all of W and nothing is
// divided.
void TextEditorColumns::calc_values(double W, double h)
{
    mGutter = def_gutter(h);
    mWidth = W;
    if (mCount > 1) {
        // Room is what the gutters may take while each column stays at least h wide. With W 100, h
        // 10 and 4 columns, the default gutter of 50 would need 150 but the room is 60, so the
        // gutter becomes 20 and the width 10. If W cannot even hold the columns at h, the gutter
        // is 0 and they share W.
        const double room = std::max(W - mCount * h, 0.0);
        if ((mCount - 1) * mGutter >= room)
            mGutter = room / (mCount - 1);
        mWidth = (W - (mCount - 1) * mGutter) / mCount;
    }
}

Tarn::ErrorStatus TextEditorColumns::zsfIn(KoDbZsfFiler* filer, std::unique_ptr<TextEditorColumns>& columns)
{
    std::int32_t type = 0;
    if (Tarn::ErrorStatus es = filer->readInt32(&type); es != Tarn::eOk)
        return es;
    if (type == kNone) {
        columns.reset();
        return Tarn::eOk;
    }
    if (!valid_type(type))
        return Tarn::eInvalidInput;
    // Filled aside, so that an error on the way leaves the caller's columns as they were.
    auto made = std::make_unique<TextEditorColumns>();
    made->mType = type;
    std::int32_t autoHeight = 1, reversed = 0;
    Tarn::ErrorStatus es = filer->readInt32(&made->mCount);
    if (es == Tarn::eOk)
        es = filer->readDouble(&made->mWidth);
    if (es == Tarn::eOk)
        es = filer->readDouble(&made->mGutter);
    if (es == Tarn::eOk)
        es = filer->readBoolean(&autoHeight);
    if (es == Tarn::eOk)
        es = filer->readBoolean(&reversed);
    if (es != Tarn::eOk)
        return es;
    made->mAutoHeight = autoHeight != 0;
    made->mFlowReversed = reversed != 0;
    // The count comes from the file: more columns than any text may have means a damaged record, and nothing
    // is allocated for it.
    if (made->mCount < 0 || made->mCount > kMaxCount)
        return Tarn::eInvalidInput;
    // Depends on the type and the automatic height read above. The condition and the number of
    // heights must match zsfOut(), or whatever follows in the record would be read from the wrong
    // place.
    if (made->manual_heights()) {
        for (std::int32_t i = 0; i < made->mCount; ++i) {
            double h = 0.0;
            if (Tarn::ErrorStatus read = filer->readDouble(&h); read != Tarn::eOk)
                return read;
            made->set_height(i, h);
        }
    }
    // The columns are handed over before the final status is returned, so they are replaced even
    // if that status is an error.
    columns = std::move(made);
    return filer->filerStatus();
}

// A null pointer and columns of type 0 give the same record, a single 0.
Tarn::ErrorStatus TextEditorColumns::zsfOut(KoDbZsfFiler* filer, const TextEditorColumns* columns)
{
    const std::int32_t type = columns ? columns->mType : kNone;
    static_cast<void>(filer->writeInt32(type));
    if (type != kNone) {
        static_cast<void>(filer->writeInt32(columns->mCount));
        static_cast<void>(filer->writeDouble(columns->mWidth));
        static_cast<void>(filer->writeDouble(columns->mGutter));
        static_cast<void>(filer->writeBoolean(columns->mAutoHeight ? 1 : 0));
        static_cast<void>(filer->writeBoolean(columns->mFlowReversed ? 1 : 0));
        // Writes as many heights as the count says, as the reader expects. With a count of 3 and
        // one stored height, the other two are written as 0.
        if (columns->manual_heights())
            for (std::int32_t i = 0; i < columns->mCount; ++i)
                static_cast<void>(filer->writeDouble(columns->height(i)));
    }
    return filer->filerStatus();
}

Tarn::ErrorStatus TextEditorColumns::ztxOut(KoDbZtxFiler* filer, const TextEditorColumns* columns,
                                            std::int16_t realBase, std::int16_t intBase)
{
    const std::int32_t type = columns ? columns->mType : kNone;
    Tarn::ErrorStatus es = filer->writeInt16(intBase, static_cast<std::int16_t>(type));
    if (es != Tarn::eOk || type == kNone)
        return es;
    // Keeps the first error. The group is written while the argument is evaluated, so the groups
    // after an error are still passed to the filer.
    const auto write = [&](Tarn::ErrorStatus next) {
        if (es == Tarn::eOk)
            es = next;
    };
    write(filer->writeInt16(static_cast<std::int16_t>(intBase + 1), static_cast<std::int16_t>(columns->mCount)));
    write(filer->writeDouble(realBase, columns->mWidth));
    write(filer->writeDouble(static_cast<std::int16_t>(realBase + 1), columns->mGutter));
    write(filer->writeBool(static_cast<std::int16_t>(intBase + 2), columns->mAutoHeight));
    write(filer->writeBool(static_cast<std::int16_t>(intBase + 3), columns->mFlowReversed));
    // The heights share one group code, so only their order tells which column each belongs to.
    if (columns->manual_heights())
        for (std::int32_t i = 0; i < columns->mCount; ++i)
            write(filer->writeDouble(static_cast<std::int16_t>(realBase + 2), std::max(columns->height(i), 0.0)));
    return es;
}

bool TextEditorColumns::ztxIn(const resbuf& group, std::unique_ptr<TextEditorColumns>& columns, std::int16_t realBase,
                              std::int16_t intBase)
{
    const std::int16_t code = group.restype;
    if (code == intBase) {
        const std::int32_t type = group.resval.rint;
        if (type == kNone) {
            columns.reset();
            return true;
        }
        if (!valid_type(type))
            return false;
        // A second type group keeps the object and the settings already read into it; only type 0
        // drops them.
        if (!columns)
            columns = std::make_unique<TextEditorColumns>();
        columns->mType = type;
        return true;
    }
    // Taking intBase as 70 and realBase as 40, for example, codes 71 to 73 and 40 to 42 pass.
    // After this test the last branch below can only be a height.
    const bool ours = (code > intBase && code <= intBase + 3) || (code >= realBase && code <= realBase + 2);
    if (!ours || !columns)
        return false;
    if (code == intBase + 1) {
        if (group.resval.rint < 0 || group.resval.rint > kMaxCount)
            return false;
        columns->mCount = group.resval.rint;
    } else if (code == intBase + 2) {
        columns->mAutoHeight = group.resval.rint != 0;
    } else if (code == intBase + 3) {
        columns->mFlowReversed = group.resval.rint != 0;
    } else if (code == realBase) {
        columns->mWidth = group.resval.rreal;
    } else if (code == realBase + 1) {
        columns->mGutter = group.resval.rreal;
    } else {
        // Heights come one group each; a file never holds more than columns can have.
        if (columns->num_heights() >= kMaxCount)
            return false;
        columns->mHeights.push_back(group.resval.rreal);
    }
    return true;
}

void TextEditorWipeout::set_stored_scale(double stored)
{
    scale = stored;
    horzFactor = 0.0;
    vertFactor = 0.0;
    // Values below -2 are also below -1, so they are tested first. A stored -3 gives scale 1.5
    // with extra room at the top, and -1.5 gives scale 1.5 with extra room on the left. Exactly -2
    // falls in the second case, as scale 2, and from -1 upward the value is kept as it is.
    if (stored < -2.0) {
        vertFactor = 0.8;
        scale = stored * -0.5;
    } else if (stored < -1.0) {
        horzFactor = 1.8;
        scale = -stored;
    }
}

} // namespace kodb::text
