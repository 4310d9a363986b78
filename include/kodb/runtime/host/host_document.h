#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/geometry/linear/point3d.h>
#include <kodb/geometry/linear/vector3d.h>
#include <kodb/platform/export.h>

#include <cstdint>
#include <string>

class KoDbDatabase;
class KoDbObjectId;

namespace KoDb {

/// The two spaces whose working values a host keeps for its current document.
enum class DocumentSpace : std::uint8_t { kModel = 0, kPaper = 1 };

} // namespace KoDb

/// The working copy that a host keeps of some variables of its current document: TILEMODE, MENU, and for each
/// space the insertion base, the elevation and the coordinate system. While a database is the host's working
/// database, the drawing header reads these values from here and hands every change here before it stores it.
/// The host implements all of it.
class KODB_API KoDbDocumentGlobals
{
public:
    virtual ~KoDbDocumentGlobals();

    virtual bool tilemode() const = 0;
    virtual void setTilemode(bool on) = 0;
    /// The menu name; a status other than eOk says that the host has none, and the header keeps its own.
    virtual Tarn::ErrorStatus menu(std::u16string& name) const = 0;
    virtual void setMenu(const char16_t* name) = 0;

    virtual KoGePoint3d insbase(KoDb::DocumentSpace space) const = 0;
    virtual void setInsbase(KoDb::DocumentSpace space, const KoGePoint3d& point) = 0;
    virtual double elevation(KoDb::DocumentSpace space) const = 0;
    virtual void setElevation(KoDb::DocumentSpace space, double elevation) = 0;

    virtual KoGePoint3d ucsorg(KoDb::DocumentSpace space) const = 0;
    virtual void setUcsorg(KoDb::DocumentSpace space, const KoGePoint3d& origin) = 0;
    virtual KoGeVector3d ucsxdir(KoDb::DocumentSpace space) const = 0;
    virtual void setUcsxdir(KoDb::DocumentSpace space, const KoGeVector3d& axis) = 0;
    virtual KoGeVector3d ucsydir(KoDb::DocumentSpace space) const = 0;
    virtual void setUcsydir(KoDb::DocumentSpace space, const KoGeVector3d& axis) = 0;
    /// The whole coordinate system of a space. The getter's status is passed on by the header.
    virtual Tarn::ErrorStatus getUcs(KoDb::DocumentSpace space, KoGePoint3d& origin, KoGeVector3d& xAxis,
                                     KoGeVector3d& yAxis) const = 0;
    virtual Tarn::ErrorStatus setUcs(KoDb::DocumentSpace space, const KoGePoint3d& origin, const KoGeVector3d& xAxis,
                                     const KoGeVector3d& yAxis) = 0;
    /// The named coordinate system of a space and its orthographic reference, written to id.
    virtual void ucsname(KoDb::DocumentSpace space, KoDbObjectId& id) const = 0;
    virtual void setUcsname(KoDb::DocumentSpace space, const KoDbObjectId& id) = 0;
    virtual void ucsOrthoRef(KoDb::DocumentSpace space, KoDbObjectId& id) const = 0;
    virtual void setUcsOrthoRef(KoDb::DocumentSpace space, const KoDbObjectId& id) = 0;
    /// The orthographic view of a space, 0 for none to 6.
    virtual std::int16_t ucsOrthoView(KoDb::DocumentSpace space) const = 0;
    virtual void setUcsOrthoView(KoDb::DocumentSpace space, std::int16_t view) = 0;
};

/// A host's document as the drawing header reaches it. The host answers what the header asks and hears the
/// changes of its variables; the base answers that it holds no database and hears nothing.
class KODB_API KoDbHostDocument
{
public:
    virtual ~KoDbHostDocument();

    /// The working values of the document; null when the host keeps none.
    virtual KoDbDocumentGlobals* documentGlobals();
    /// Whether the host's current document is this one and holds the database.
    virtual bool currentDocumentContains(const KoDbDatabase* database);
    /// The default of PSTYLEMODE for the document's new drawings, in the low bit (set: colour-dependent plot
    /// styles). The base answers 1.
    virtual std::int32_t defaultPlotStyleMode();

    /// A header variable of the document's working database will change, or changed.
    virtual void headerVariableWillChange(const char16_t* name);
    virtual void headerVariableChanged(const char16_t* name, bool success);
    /// The current layer or colour changed, or ORTHOMODE is about to: the host brings its current settings up to
    /// date.
    virtual void refreshCurrentSettings();
    /// ORTHOMODE is being switched on.
    virtual void orthoSwitchedOn();
    /// LWDISPLAY changed: whether line weights are now shown.
    virtual void lineWeightDisplayChanged(bool shown);
    /// TREEDEPTH changed; the arguments say what the host must rebuild.
    virtual void treeDepthChanged(std::int32_t rebuild, std::int32_t first, std::int32_t second);
    /// Switches the document to model space (true) or a layout (false). The host performs the switch and, while
    /// doing so, gives the header the new TILEMODE (KoDbHeader::setTilemodeImp). The base does nothing.
    virtual void switchTilemode(bool on);
    /// A TILEMODE switch asked for by the header has been made.
    virtual void tilemodeSwitchCompleted();
    /// The working database took another current annotation scale.
    virtual void currentAnnotationScaleChanged(const KoDbObjectId& scale);
};
