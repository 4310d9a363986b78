#pragma once

#include <kodb/database/objects/object.h>
#include <kodb/foundation/basics/error_status.h>
#include <kodb/platform/export.h>
#include <kodb/runtime/classes/rx_object.h>

#include <cstdint>

class KoCmColor;
class KoDbObjectId;

/// How a multiline is drawn: parallel elements at their offsets from the multiline's justification line, each with
/// its colour and linetype, an optional fill, the caps at both ends and their angles, and whether joints show.
/// Styles are entries of the database's multiline style dictionary, under their names.
///
/// Names are kept in upper case, at most 31 characters; a longer name given to setName is kept whole beside it as
/// the long name. Elements are kept in order of falling offset. A style whose name multilines use is referenced:
/// its elements can then no longer be added (when asked to check) or removed.
class KODB_API KoDbMlineStyle : public KoDbObject
{
    KORX_DECLARE_MEMBERS(KoDbMlineStyle);

public:
    /// The most elements a style can carry in a drawing file.
    static constexpr int kMaxElements = 127;
    /// The range of the cap angles, in radians: 10 to 170 degrees, both included.
    static constexpr double kMinAngle = 0.17453292519943295;
    static constexpr double kMaxAngle = 2.9670597283903604;

    /// No elements, fill colour by layer; initMlineStyle gives the rest its defaults.
    KoDbMlineStyle();
    ~KoDbMlineStyle() override;

    /// Empty name and description, no flags, fill by layer, both angles pi/2, no elements.
    void initMlineStyle();
    /// Copies the elements of source (added to those this style has), then its description, name, flags, fill
    /// colour and angles.
    void set(const KoDbMlineStyle& source, bool checkIfReferenced = true);

    const char16_t* name() const;
    /// The whole name when it had 32 characters or more, else null.
    const char16_t* longName() const;
    Tarn::ErrorStatus setName(const char16_t* name);
    const char16_t* description() const;
    /// Keeps at most 255 characters.
    Tarn::ErrorStatus setDescription(const char16_t* description);
    KoCmColor fillColor() const;
    Tarn::ErrorStatus setFillColor(const KoCmColor& color);

    bool filled() const;
    void setFilled(bool on);
    bool showMiters() const;
    void setShowMiters(bool on);
    bool startSquareCap() const;
    void setStartSquareCap(bool on);
    bool startRoundCap() const;
    void setStartRoundCap(bool on);
    bool startInnerArcs() const;
    void setStartInnerArcs(bool on);
    bool endSquareCap() const;
    void setEndSquareCap(bool on);
    bool endRoundCap() const;
    void setEndRoundCap(bool on);
    bool endInnerArcs() const;
    void setEndInnerArcs(bool on);

    double startAngle() const;
    /// eInvalidInput, changing nothing, outside kMinAngle to kMaxAngle.
    Tarn::ErrorStatus setStartAngle(double angle);
    double endAngle() const;
    Tarn::ErrorStatus setEndAngle(double angle);

    int numElements() const;
    /// eInvalidInput for an index out of range, with offset 0, a by-layer colour and the null id.
    Tarn::ErrorStatus getElementAt(int index, double& offset, KoCmColor& color, KoDbObjectId& linetypeId) const;
    /// Inserts in front of the first element whose offset is not larger; index tells where. eObjectIsReferenced
    /// when asked to check and the style is referenced; eOutOfRange when the style has kMaxElements already.
    Tarn::ErrorStatus addElement(int& index, double offset, const KoCmColor& color, KoDbObjectId linetypeId,
                                 bool checkIfReferenced = true);
    /// Changes an element and moves it to its place by offset, behind elements of an equal offset; index tells
    /// where it went. eInvalidInput for an index out of range.
    Tarn::ErrorStatus setElement(int& index, double offset, const KoCmColor& color, KoDbObjectId linetypeId);
    /// eObjectIsReferenced for a referenced style (checked first), eInvalidInput for an index out of range.
    Tarn::ErrorStatus removeElementAt(int index);

    /// Into another drawing (binding, inserting and writing out with a duplicate rule) the clone goes into the
    /// destination's multiline style dictionary: under its name, with 1, 2 ... appended when a different style
    /// holds it (or mapped onto an equal one), or as "$n$name" under the rules that mangle names.
    Tarn::ErrorStatus wblockClone(KoRxObject* owner, KoDbObject*& clone, KoDbIdMapping& idMap,
                                  bool isPrimary) const override;
    /// The object's own audit, then, in a drawing, that the multiline style dictionary holds the style.
    Tarn::ErrorStatus audit(KoDbAuditInfo* auditInfo) override;
    Tarn::ErrorStatus zsfInFields(KoDbZsfFiler* filer) override;
    Tarn::ErrorStatus zsfOutFields(KoDbZsfFiler* filer) const override;
    Tarn::ErrorStatus ztxInFields(KoDbZtxFiler* filer) override;
    Tarn::ErrorStatus ztxOutFields(KoDbZtxFiler* filer) const override;
};

/// Adds a style to the multiline style dictionary of the host's working database under its name; id receives its
/// id and the style is closed. eDuplicateKey, adding nothing, when the dictionary holds the name already; eNoDatabase
/// without a working database, or the status of opening the dictionary.
KODB_API Tarn::ErrorStatus postMlStyleToDb(KoDbMlineStyle* style, KoDbObjectId& id);

/// Finds the style of a name (letter case aside) in a multiline style file that the host's file search finds, and
/// gives it to `style`. eInvalidKey for an empty name, the search's failure, eNotOpenForRead for a file that does
/// not open, eKeyNotFound when no complete style of the name is in it. Styles of the file that are damaged, have
/// no name or not 1 to 16 elements are passed over.
KODB_API Tarn::ErrorStatus getMlStyleFromFileByName(const char16_t* name, const char16_t* fileName,
                                                    KoDbMlineStyle& style);
/// Makes the style of a name current (CMLSTYLE) in the host's working database, first loading it from the style
/// file when the drawing lacks it. A file name without an extension gets ".mln"; a remote one is fetched first.
/// eNullObjectPointer for a null argument, eNoDatabase, the fetch's failure, eFileAccessErr when the file is not
/// found, or the failures of getMlStyleFromFileByName and postMlStyleToDb.
KODB_API Tarn::ErrorStatus kodbLoadMlineStyleFile(const char16_t* name, const char16_t* fileName);
/// Writes the style to a multiline style file, replacing the file or appended to it. eFileAccessErr when it
/// cannot be written.
KODB_API Tarn::ErrorStatus kodbSaveMlineStyleToFile(const KoDbMlineStyle& style, const char16_t* fileName,
                                                    bool append = false);
/// The style file searched last by getMlStyleFromFileByName, and the name of the style made current last by
/// kodbLoadMlineStyleFile.
KODB_API const char16_t* mlnfile();
KODB_API const char16_t* curMlStyleName();
