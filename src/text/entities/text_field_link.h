#pragma once

#include <kodb/foundation/basics/error_status.h>
#include <kodb/text/editor/layout_request.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class KoDbField;
class KoDbObject;

namespace kodb {

/// What a text or MText needs of the field that gives it its text, the field stored under "TEXT". The fields,
/// which lie above the texts, provide it as they load; until then a text shows its stored string as it stands.
class TextFieldLink
{
public:
    virtual ~TextFieldLink() = default;

    /// The object's "TEXT" field opened for read or write, or null when it has none or it cannot be opened.
    virtual KoDbField* open(const KoDbObject& object, bool forWrite) = 0;
    virtual void close(KoDbField* field) = 0;
    /// The field's text as the code reader's flags ask; false when the reader gives none.
    virtual bool text(KoDbField* field, std::int32_t flags, std::u16string& text) = 0;
    /// Reads the code with its children (reader flags), lets `edit` change it and sets it again with the setter's
    /// flags and the same children. A failing step's status; eOk, changing nothing, for a null or empty code.
    virtual Tarn::ErrorStatus rewriteCode(KoDbField* field, std::int32_t readFlags, std::int32_t setFlags,
                                          const std::function<void(std::u16string&)>& edit) = 0;
    /// Sets the field's code from a text, with the setter's flags; the code takes carriage-return line ends.
    virtual Tarn::ErrorStatus setCode(KoDbField* field, const std::u16string& code, std::int32_t flags) = 0;
    virtual bool isTextField(KoDbField* field) = 0;
    virtual std::int32_t childCount(KoDbField* field) = 0;
    virtual std::int32_t evaluationStatus(KoDbField* field) = 0;
    /// The integer under a key of the field's data; 0 when there is none.
    virtual std::int32_t intData(KoDbField* field, const char16_t* key) = 0;
    /// Stores a real under a key of the field's data.
    virtual Tarn::ErrorStatus setRealData(KoDbField* field, const char16_t* key, double value) = 0;
    /// Stores an integer under a key of the field's data; null removes the entry.
    virtual Tarn::ErrorStatus setIntData(KoDbField* field, const char16_t* key, const std::int32_t* value) = 0;
    /// Takes the real under a key out of the field's data; false when there is none.
    virtual bool takeRealData(KoDbField* field, const char16_t* key, double& value) = 0;
    /// Whether the string holds a complete field code, as the code reader sees one.
    virtual bool holdsFieldCode(const std::u16string& text) = 0;
    /// A new field with the code (setter flags 0x100, carriage-return line ends) stored under "TEXT" of the object:
    /// the store's status. A field that could not be stored is deleted again.
    virtual Tarn::ErrorStatus attachNew(KoDbObject& object, const std::u16string& code) = 0;

    /// The field's code with its children written in as their own codes (reader flags 0x11), and of each direct
    /// child that code and the text it shows: what a layout needs to break the code where the shown text breaks.
    virtual void layoutCode(KoDbField* field, std::u16string& code, std::vector<text::FieldText>& children) = 0;
    /// Gives `target` a field whose code is `share`, a piece of the source field's code as `layoutCode` wrote it
    /// (setter flags 0x120). The piece's children keep the values of the source's children they were written
    /// from. With `inPlace` the source field itself (open for write) takes the piece; otherwise a copy of it is
    /// stored under "TEXT" of the target.
    virtual Tarn::ErrorStatus setShare(KoDbField* source, KoDbObject& target, const std::u16string& share,
                                       bool inPlace) = 0;
    /// Appends the field's code in its reference form (reader flags 0x418) to `code`, and its children, opened for
    /// write where they are known by id, to `children`.
    virtual void collectCode(KoDbField* field, std::u16string& code, std::vector<KoDbField*>& children) = 0;
    /// The object's "TEXT" field (made when missing) takes the code with the children (setter flags 0x120); the
    /// children are closed again. The setter's or the store's status.
    virtual Tarn::ErrorStatus setCollected(KoDbObject& object, const std::u16string& code,
                                           std::vector<KoDbField*>& children) = 0;
};

/// Installed by the fields as they load, removed (null) as they go.
void setTextFieldLink(TextFieldLink* link);
/// The installed link, or null.
TextFieldLink* textFieldLink();
/// What both texts do first when a field of theirs has changed (mode 1): its code is read again as the text keeps
/// it (references for a text field, markers for another) and set with `edit` applied. eInvalidInput without a field,
/// eNotImplementedYet for another mode or without the fields; link is left null when the field asks not to be told of
/// its changes, and then nothing was done.
Tarn::ErrorStatus rewriteChangedFieldCode(KoDbField* field, std::int32_t mode, TextFieldLink*& link,
                                          const std::function<void(std::u16string&)>& edit);

/// Reader flags of field codes that the texts ask for.
namespace field_text {
inline constexpr std::int32_t kEvaluated = 0x2;
inline constexpr std::int32_t kWithMarkers = 0x10;
inline constexpr std::int32_t kReference = 0x18;
inline constexpr std::int32_t kContents = 0x22;
inline constexpr std::int32_t kConverting = 0x32;
inline constexpr std::int32_t kSpelling = 0x38;
inline constexpr std::int32_t kTextField = 0x100;
inline constexpr std::int32_t kFromContents = 0xA0;
inline constexpr std::int32_t kPreserveChildren = 0x80;
/// A column's share of the code: a text field, matched with its backslashes doubled.
inline constexpr std::int32_t kColumnShare = 0x120;
/// The code of a column that joins the others: references kept, children not let go.
inline constexpr std::int32_t kJoinColumns = 0x418;
} // namespace field_text

} // namespace kodb
