#pragma once

#include <kodb/database/ids/object_id.h>
#include <kodb/geometry/linear/point2d.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/text/entities/text.h>
#include <kodb/text/entities/text_context_data.h>

#include <kodb/objects/scales/annotation_grips.h>

#include "database/entities/entity_imp.h"

#include <memory>
#include <string>
#include <vector>

class AnnotationGripAppData;
class KoDbObjectContextDataManager;
class KoDbMText;
class KoDbMTextObjectContextData;
class KoGeMatrix3d;

/// The fields of a single-line text that are the same at every scale; its placement lives in its per-scale data.
/// Attributes and attribute definitions derive their state from it.
///
/// The setters here store without write enabling; the public class write-enables first.
class KoDbImpText : public KoDbImpEntity
{
public:
    /// The generation flags that are valid.
    static constexpr std::uint16_t kMirroredInX = 2;
    static constexpr std::uint16_t kMirroredInY = 4;

    explicit KoDbImpText(KoDbText* text);
    ~KoDbImpText() override;

    KoDbText* text() const { return static_cast<KoDbText*>(publicEntity()); }

    std::int16_t verticalMode = 0;
    double elevation = 0.0;
    double oblique = 0.0;
    /// At annotation scale 1, unless heightPendingScaling says it waits for the scales (see settlePendingHeight).
    mutable double height = 0.0;
    double widthFactor = 1.0;
    /// Empty stands for no text.
    std::u16string string;
    KoDbObjectId textStyle;
    std::uint16_t generationFlags = 0;
    /// Set while an annotative text is highlighted and queued for drawing at every scale.
    bool regenQueued = false;
    /// The height came from a read at the size of the default scale and waits to be brought to scale 1.
    mutable bool heightPendingScaling = false;
    /// The records of the grips handed out for an annotative text, until the grips are done with.
    mutable std::vector<std::unique_ptr<AnnotationGripAppData>> annotationGrips;

    // The per-scale data

    KoDbObjectContextDataManager* contextManager() const { return mContextManager; }
    /// Takes over the manager; the one held before is the caller's to delete.
    void setContextManager(KoDbObjectContextDataManager* manager);
    /// The data of the current scale; every text has at least its default, so null only when the text's class
    /// carries no object-context protocol.
    KoDbTextObjectContextData* currentData() const;
    KoDbTextObjectContextData* defaultData() const;
    /// A read leaves the height at the size of the default scale while the scales still wait in the extension
    /// dictionary; once they are loaded, this takes it to scale 1. The shown height does not change, so nothing is
    /// recorded for undo. Every look at the data does it first.
    void settlePendingHeight() const;
    /// The ratio of a data's scale, 1.0 without one (and for 0).
    static double scaleOf(const KoDbTextObjectContextData* data);

    KoGePoint2d positionInEcs() const;
    KoGePoint2d alignmentInEcs() const;
    double rotation() const;
    KoDb::TextHorzMode horizontalMode() const;
    /// x and y to the current data, z to the elevation.
    void setPositionInEcs(const KoGePoint3d& point);
    void setAlignmentPointInEcs(const KoGePoint3d& point);
    /// The alignment point in the plane with the elevation as z.
    KoGePoint3d alignmentPointInEcs() const;
    bool isLeftBaseline() const;
    bool isLeftBaseline(const KoDbTextObjectContextData* data) const;

    KoGeVector3d storedNormal() const;
    /// The normal setter of compact storage: +Z and the zero vector by their states, any other vector normalised
    /// into three slots.
    void setStoredNormal(const KoGeVector3d& normal);
    /// From the plane of the normal to the world, and back.
    KoGeMatrix3d planeToWorld() const;
    KoGePoint3d toWorld(const KoGePoint2d& point) const;

    /// The height shown at a scale's data (the current one when null).
    double heightAt(const KoDbTextObjectContextData* data) const;
    void setHeightAt(const KoDbTextObjectContextData* data, double shown);

    bool isAnnotative() const;
    bool isPaperOriented() const;
    KoDbDatabase* databaseOrWorking() const;

    /// The style's place in the text style table; -1 without one.
    std::int32_t styleIndex() const;
    /// Makes the style's fonts current in the text's drawing (else the working one): false when they fail.
    bool loadStyleFonts() const;
    /// After a read of a drawing in a double-byte code page: the second halves of big-font escapes become the
    /// codes that the shape engine draws.
    void repairBigFontEscapes(std::uint32_t codePage);

    // What the other files of the text serve

    /// Whether the text's per-scale data are those of an attribute, which may carry an MText's.
    virtual bool makesAttributeData() const { return false; }
    /// The MText of a multi-line attribute; null for anything else.
    virtual const KoDbMText* multilineValue() const { return nullptr; }
    /// The same MText, to be changed: its scales follow the text's.
    virtual KoDbMText* scaledMultilineValue() { return nullptr; }
    /// Fills an MText's data of one scale from the text's data of that scale: the location, direction and
    /// attachment that the text's placement there gives.
    void fillMTextData(const KoDbTextObjectContextData& from, KoDbMTextObjectContextData& to) const;
    /// A multi-line attribute takes a new string into its MText and answers true with the status; anything else
    /// answers false and the string is stored as the text's own.
    virtual bool storesMultilineString(const std::u16string&, Tarn::ErrorStatus&) { return false; }
    /// The position or the alignment point was set; a multi-line attribute outside a database brings its MText
    /// along.
    virtual void placed() {}
    /// After the text was highlighted or unhighlighted.
    virtual void highlightChanged() {}
    /// A text of a drawing, changed while open for write, is closed (not by undo).
    virtual void closingChanged() {}
    /// Whether the text offers no grips: an attribute locked in its block or constant.
    virtual bool gripsLocked() const { return false; }
    /// What the text is placed by: its displayed text; an attribute definition may show its tag instead.
    virtual std::u16string alignedText() const;
    /// Places the text at every scale by the box of the string (alignedText when null).
    Tarn::ErrorStatus adjustAlignment(const char16_t* text, KoDbDatabase* database, bool force);
    /// Places one scale's data; a vertical font turns the directions by a quarter.
    Tarn::ErrorStatus adjustScale(const std::u16string& text, KoDbTextObjectContextData* data, bool vertical);
    /// The box of the string at a scale (the current one when null): lower left and upper right before rotation.
    Tarn::ErrorStatus measure(const std::u16string& text, bool otherDatabaseAllowed,
                              const KoDbTextObjectContextData* data, KoGePoint2d& low, KoGePoint2d& high) const;
    /// The four corners of the placed string at a scale, in world coordinates.
    Tarn::ErrorStatus placedCorners(const KoDbTextObjectContextData* data, KoGePoint3d (&corners)[4]) const;
    /// Transforms one data (every one when null), and with ownValues the normal, thickness, height and mirroring.
    Tarn::ErrorStatus transformData(const KoGeMatrix3d& transform, KoDbTextObjectContextData* data, bool ownValues);
    Tarn::ErrorStatus draw(KoGiWorldDraw* worldDraw, KoGiViewportDraw* viewportDraw);

    // Filing of the text's own fields, after the entity's

    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const;
    /// The text's first subclass and its placement: what an attribute writes before its own subclass.
    Tarn::ErrorStatus ztxOutTextPart(KoDbZtxFiler* filer) const;
    /// The groups after the common ones: 50, 41, 51, 7, 71, 72, 11 and 210, shared with the attributes.
    Tarn::ErrorStatus ztxOutPlacement(KoDbZtxFiler* filer) const;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer);
    /// Whether the record has the text's second subclass; an attribute's own follows the first instead.
    virtual bool hasSecondExchangeSubclass() const { return true; }

    void attachToStub(KoDbStub* stub, bool newObject) override;
    /// A text read from an exchange file checks the checksum that its field recorded.
    Tarn::ErrorStatus ztxInFromVersion(std::int32_t version, std::int32_t maintenance) override;
    void ztxInFieldChecksum(std::int32_t version) override;

    /// 7 for a text itself, 26 for a class derived from it (attributes answer their own).
    virtual std::int16_t tcode() const;

private:
    Tarn::ErrorStatus writePlainFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus writeCompactFields(KoDbZsfFiler* filer) const;
    Tarn::ErrorStatus readPlainFields(KoDbZsfFiler* filer);
    Tarn::ErrorStatus readCompactFields(KoDbZsfFiler* filer);

    KoDbObjectContextDataManager* mContextManager = nullptr;
};

namespace kodb {

/// The checksum that ties a field to the text it showed when it was saved: the sum of each unit times its
/// position from 1. Unicode mode sums UTF-16 units; multibyte mode (files of format 25 and earlier) sums the
/// signed bytes of the code-page form, with code page 0 for none.
double fieldTextChecksum(const std::u16string& text, bool unicode, std::int32_t codePage);
/// The code page that a code-page index of older files names; 0 for none.
std::int32_t codePageOfIndex(std::int32_t index);

} // namespace kodb
