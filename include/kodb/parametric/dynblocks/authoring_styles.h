#pragma once

// The hidden style records that authoring entities draw their labels, dimensions and outlines with, so that their
// look does not depend on the user's styles, and small scoped helpers of that drawing.

#include <kodb/database/ids/object_id.h>
#include <kodb/database/objects/database_reactor.h>
#include <kodb/foundation/colors/color.h>
#include <kodb/foundation/colors/entity_color.h>
#include <kodb/foundation/strings/ko_string.h>
#include <kodb/geometry/linear/arrays.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <memory>

class KoAeBaseStyleUtil;
class KoAeLineTypeUtil;
class KoDbBlockElementEntity;
class KoDbDatabase;
class KoDbSymbolTable;
class KoGiCommonDraw;
class KoGiWorldDraw;
class KoRxClass;

/// The kinds of authoring entity that take a colour of their own (kodbGetAuthoringEntityColor).
enum KoAeTypeIndex : std::int32_t {
    kAeParameterColor = 0,
    kAeGripColor = 1,
    kAeActionColor = 2,
};

/// The registry of the style utilities in use: per record name and database, the record that they share and how
/// many use it. Process-wide; the drawing thread's.
class KODB_API KoAeStyleUtilMap
{
public:
    /// Raises the count of the name in the database, entering the record when the name is new there.
    static void registerUtil(const KoString& recordName, const KoDbDatabase* database, KoDbObjectId record);
    /// Lowers the count; the entry goes when no utility is left.
    static void unregisterUtil(const KoString& recordName, const KoDbDatabase* database);
    /// The record registered for the name in the database; null when none is.
    static KoDbObjectId find(const KoString& recordName, const KoDbDatabase* database);
    /// Every record in use, of every name and database.
    static KoArray<KoDbObjectId> records();
};

/// Tells its utility that a database it watches goes away.
class KODB_API KoAeUtilDbReactor : public KoDbDatabaseReactor
{
public:
    explicit KoAeUtilDbReactor(KoAeBaseStyleUtil* utility) : mUtility(utility) {}
    void goodbye(const KoDbDatabase* database) override;

private:
    KoAeBaseStyleUtil* mUtility;
};

/// One hidden symbol-table record of the host's working database, named by a fixed text. The record is found or
/// made on demand, kept erased while no drawing uses it (so that it is not offered as an ordinary style) and
/// unerased around each use. The utilities of one name share their record in each database through a registry.
/// Utilities are transient objects of the drawing thread.
class KODB_API KoAeBaseStyleUtil
{
public:
    virtual ~KoAeBaseStyleUtil();
    KoAeBaseStyleUtil(const KoAeBaseStyleUtil&) = delete;
    KoAeBaseStyleUtil& operator=(const KoAeBaseStyleUtil&) = delete;

    /// Gives a drawn object (a text, a dimension or a draw context, by kind) the record's settings. False when
    /// the object is not of the kind's class or is not open for write, or when a setting fails.
    virtual bool configure(KoRxObject* object) = 0;
    /// Finds or makes the record in the working database; true when the utility then has its id.
    virtual bool findOrCreateRecord() = 0;
    virtual KoString recordName() const;
    /// Null until the record is found or made.
    virtual KoDbObjectId recordId() const;
    /// Erases (true) or unerases the record, with the document locked. Nothing without a working database or a
    /// record.
    virtual void setErased(bool erase);
    /// Stops watching the database and leaves the registry for it; nothing when the utility watches none.
    virtual void detach(const KoDbDatabase* database);

    /// Whether the utility watches a database.
    bool attached() const { return mAttached; }

protected:
    explicit KoAeBaseStyleUtil(const KoString& recordName);
    /// The part of findOrCreateRecord that every kind shares, with the kind's table open for write and the class of
    /// its records. False for a null table, one not open for write, a null class, no working database or an
    /// empty name.
    bool findOrCreateRecord(KoDbSymbolTable* table, KoRxClass* recordClass);

private:
    friend class KoAeUtilDbReactor;
    void forget(const KoDbDatabase* database);

    KoString mRecordName;
    KoDbObjectId mRecordId;
    bool mAttached = false;
    const KoDbDatabase* mDatabase = nullptr;
    KoAeUtilDbReactor mReactor{this};
};

/// The text style of parameter labels.
class KODB_API KoAeTextStyleUtil : public KoAeBaseStyleUtil
{
public:
    KoAeTextStyleUtil();
    ~KoAeTextStyleUtil() override;

    /// Formats an MText label open for write: the authoring size of 12 as its height, middle-left attachment,
    /// left-to-right flow, no rotation, the record as its style and authoring colour 0, also for its parts.
    bool configure(KoRxObject* object) override;
    /// Makes a text style and gives it the font of the host's parameter-font setting.
    bool findOrCreateRecord() override;

protected:
    explicit KoAeTextStyleUtil(const KoString& recordName);
};

/// The text style of action labels, which take authoring colour 2.
class KODB_API KoAeActionTextStyleUtil : public KoAeTextStyleUtil
{
public:
    KoAeActionTextStyleUtil();
    ~KoAeActionTextStyleUtil() override;

    bool configure(KoRxObject* object) override;
};

/// A dimension style of the name that the caller gives.
class KODB_API KoAeDimStyleUtil : public KoAeBaseStyleUtil
{
public:
    explicit KoAeDimStyleUtil(const KoString& recordName);
    ~KoAeDimStyleUtil() override;

    bool findOrCreateRecord() override;
};

/// The dimension style of parameter dimensions, with the text style that their text uses. The text style record
/// is erased and unerased together with the dimension style.
class KODB_API KoAeParamDimStyleUtil : public KoAeDimStyleUtil
{
public:
    /// The name that the distance parameter entities give it.
    static const char16_t* const kRecordName;

    explicit KoAeParamDimStyleUtil(const KoString& recordName = KoString(kRecordName));
    ~KoAeParamDimStyleUtil() override;

    /// Configures a dimension open for write: the authoring size of 12 as its scale, the kind's settings, the record
    /// as its style and "." as its arrow block.
    bool configure(KoRxObject* object) override;
    /// Finds or makes the dimension style record and the text style record of its dimensions' text.
    bool findOrCreateRecord() override;
    void setErased(bool erase) override;
    void detach(const KoDbDatabase* database) override;
    /// The kind's dimension settings; false at the first that fails.
    virtual bool applyDimensionSettings(KoRxObject* dimension);

    KoAeTextStyleUtil* textStyleUtil() const { return mTextStyle.get(); }

private:
    std::unique_ptr<KoAeTextStyleUtil> mTextStyle;
};

/// Point parameters' dimensions: no extension lines past the dimension line, text centred on it.
class KODB_API KoAePointParamDimStyleUtil : public KoAeParamDimStyleUtil
{
public:
    KoAePointParamDimStyleUtil();
    ~KoAePointParamDimStyleUtil() override;
    bool applyDimensionSettings(KoRxObject* dimension) override;
};

/// Rotation parameters' dimensions: text centred and horizontal.
class KODB_API KoAeRotationParamDimStyleUtil : public KoAeParamDimStyleUtil
{
public:
    KoAeRotationParamDimStyleUtil();
    ~KoAeRotationParamDimStyleUtil() override;
    bool applyDimensionSettings(KoRxObject* dimension) override;
};

/// The dotted linetype of authoring graphics, whose dashes keep one size on the screen whatever the drawing's
/// linetype scale.
class KODB_API KoAeLineTypeUtil : public KoAeBaseStyleUtil
{
public:
    KoAeLineTypeUtil();
    ~KoAeLineTypeUtil() override;

    /// Sets the record and a compensating linetype scale on a world draw's traits. False for anything but a world
    /// draw and without a working database.
    bool configure(KoRxObject* drawContext) override;
    /// Makes the linetype (two dashes, 0 and -0.25, pattern 0.25) with undo recording off.
    bool findOrCreateRecord() override;
};

/// Sets a draw context's colour for its lifetime.
class KODB_API KoAeSetColorHelper
{
public:
    KoAeSetColorHelper(KoGiCommonDraw* draw, const KoCmColor& color);
    ~KoAeSetColorHelper();
    KoAeSetColorHelper(const KoAeSetColorHelper&) = delete;
    KoAeSetColorHelper& operator=(const KoAeSetColorHelper&) = delete;

private:
    KoCmEntityColor mSaved;
    KoGiCommonDraw* mDraw;
};

/// Switches undo recording of the working database off for its lifetime, and back on only when it was on.
class KODB_API KoAeDisableUndoRecordingHelper
{
public:
    KoAeDisableUndoRecordingHelper();
    ~KoAeDisableUndoRecordingHelper();
    KoAeDisableUndoRecordingHelper(const KoAeDisableUndoRecordingHelper&) = delete;
    KoAeDisableUndoRecordingHelper& operator=(const KoAeDisableUndoRecordingHelper&) = delete;

private:
    bool mWasRecording = true;
    KoDbDatabase* mDatabase = nullptr;
};

/// Draws a closed outline through 2D points at an elevation with the authoring linetype, at line weight 0: two
/// points are opposite corners of an axis-parallel rectangle, more are taken in order. Nothing for fewer than two
/// points or without a linetype utility.
KODB_API void drawAuthoringOutline(KoGiWorldDraw* draw, KoGePoint2dArray points, double elevation,
                                   KoAeLineTypeUtil* lineType);

/// Gives every text style record of the registry the fonts of the host's parameter-font setting; records that
/// cannot be opened are skipped. The argument is not used: the setting decides.
KODB_API void kodbSetParameterFont(KoString font);

/// A size of authoring graphics as drawn: the length times the current viewport's size factor (none without a
/// viewport) times the host's authoring size setting over 12.
KODB_API double kodbGetParamScale(double length);

/// Lends out the text style that a parameter or action entity draws its labels with, or takes it back. Lending
/// (restore false) puts the entity's style record, of the entity's drawing, into the id and unerases it; while it is
/// lent out the style utilities leave it unerased. Taking back (restore true) erases the record of the id again
/// and ends the loan. eInvalidInput for another entity; eNotApplicable for one without an implementation;
/// eKeyNotFound, with a null id, when the entity's drawing has no such style yet; else the status of the open.
KODB_API Tarn::ErrorStatus kodbGetAuthoringEntityTextStyle(const KoDbBlockElementEntity* entity, KoDbObjectId& style,
                                                           bool restore);
