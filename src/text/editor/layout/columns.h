#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/foundation/colors/color.h>

#include <cstdint>
#include <memory>
#include <vector>

class KoDbZsfFiler;
class KoDbZtxFiler;
struct resbuf;

namespace kodb::text {

/// The columns of an MText: none, static (a count of equal columns) or dynamic (columns added as the text needs
/// them, of the defined height or each of its own).
class TextEditorColumns
{
public:
    enum Type : std::int32_t { kNone = 0, kStatic = 1, kDynamic = 2 };
    static constexpr std::int32_t kMaxCount = 100;

    std::int32_t type() const { return mType; }
    void set_type(std::int32_t type) { mType = type; }
    std::int32_t count() const { return mCount; }
    void set_count(std::int32_t count) { mCount = count; }
    double width() const { return mWidth; }
    void set_width(double width) { mWidth = width; }
    double gutter() const { return mGutter; }
    void set_gutter(double gutter) { mGutter = gutter; }
    bool auto_height() const { return mAutoHeight; }
    void set_auto_height(bool on) { mAutoHeight = on; }
    bool flow_reversed() const { return mFlowReversed; }
    void set_flow_reversed(bool on) { mFlowReversed = on; }
    bool manual_heights() const { return mType == kDynamic && !mAutoHeight; }

    std::int32_t num_heights() const { return static_cast<std::int32_t>(mHeights.size()); }
    /// 0 beyond the stored heights.
    double height(std::int32_t index) const;
    /// Stores a height, filling any gap before it with 0; a negative index is ignored.
    void set_height(std::int32_t index, double height);
    void reset_heights() { mHeights.clear(); }

    static bool valid_type(std::int32_t type) { return static_cast<std::uint32_t>(type) < 3u; }
    static bool valid_count(std::int32_t count) { return count >= 1 && count <= kMaxCount; }
    static bool valid_width(double width) { return width > 0.0; }
    static bool valid_gutter(double gutter) { return gutter >= 0.0; }
    static bool valid_height(double height) { return height >= 0.0; }
    static bool valid_auto_height(bool) { return true; }
    static bool valid_flow_reversed(bool) { return true; }
    static double def_gutter(double textHeight) { return 5.0 * textHeight; }
    /// The least width a column may be given: the width itself, as no width is too narrow to store.
    static double min_width(double width) { return width; }
    /// No columns: type 0, automatic height, width 1, no gutter, no heights.
    void init_default() { *this = TextEditorColumns(); }

    /// Brings the settings within what a block of the total size can hold; false (type 0) when it holds none.
    bool validate(double totalWidth, double totalHeight, double textHeight);
    /// The default width and gutter for the total width.
    void calc_values(double totalWidth, double textHeight);

    /// The binary record. The reader stops at the first filer error and refuses a count that the record
    /// cannot hold; a type of 0 leaves the pointer null.
    static Tarn::ErrorStatus zsfIn(KoDbZsfFiler* filer, std::unique_ptr<TextEditorColumns>& columns);
    static Tarn::ErrorStatus zsfOut(KoDbZsfFiler* filer, const TextEditorColumns* columns);
    /// The exchange groups: the type at the integer base code, then count, automatic height and reversal after it;
    /// width, gutter and each manual height at the real base code and after it.
    static Tarn::ErrorStatus ztxOut(KoDbZtxFiler* filer, const TextEditorColumns* columns, std::int16_t realBase,
                                    std::int16_t intBase);
    /// Takes one group; false when it is none of the columns' codes or cannot be applied (a value out of range, a
    /// group other than the type before any type, more heights than columns can have).
    static bool ztxIn(const resbuf& group, std::unique_ptr<TextEditorColumns>& columns, std::int16_t realBase,
                      std::int16_t intBase);

private:
    std::int32_t mType = kNone;
    std::int32_t mCount = 0;
    double mWidth = 1.0;
    double mGutter = 0.0;
    bool mAutoHeight = true;
    bool mFlowReversed = false;
    std::vector<double> mHeights;
};

/// The background mask of an MText.
class TextEditorWipeout
{
public:
    KoCmColor color;
    double scale = 1.5;
    bool enabled = false;
    bool useBackground = false;
    double horzFactor = 0.0; ///< extra room on the left, in units of the column's actual height
    double vertFactor = 0.0; ///< extra room at the top, in the same units

    /// Reads a stored scale factor: values below -1 carry the extra room of older releases.
    void set_stored_scale(double stored);
};

} // namespace kodb::text
