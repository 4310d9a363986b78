#pragma once

#include "text/editor/layout/editor_layout.h"
#include "text/editor/layout/text_measure.h"

#include <kodb/text/editor/text_editor.h>
#include <kodb/text/editor/text_layout.h>

#include <memory>
#include <vector>

namespace kodb::text {

/// The engine object behind a TextLayout: the editor that read the contents, the fonts it measured with and the
/// layout it made. It owns all three; nothing outside it keeps their state.
class TextLayoutImp
{
public:
    /// Reads the request's contents and lays them out; paragraphs, when given, is the editor whose paragraph values
    /// (numbering included) the lines take, line for line.
    explicit TextLayoutImp(const MTextLayoutRequest& request, const TextEditor* paragraphs = nullptr);

    TextEditor& editor() { return mEditor; }
    const EditorLayout& layout() const { return mLayout; }
    EditorLayout& layoutForUpdate() { return mLayout; }

    /// A point of the text's plane, in world coordinates.
    KoGePoint3d world(double x, double y) const { return mOrigin + mX * x + mY * y; }
    const KoGeVector3d& xAxis() const { return mX; }
    const KoGeVector3d& yAxis() const { return mY; }
    const KoGeVector3d& normal() const { return mNormal; }
    const MTextLayoutRequest& request() const { return mRequest; }
    TextMeasurer& measurer() { return mMeasure; }

    std::vector<LaidOutLine> lines;
    /// The selection marker that was in force before a field's run was drawn, given back to the run after it.
    std::int64_t savedMarker = 0;

    /// What the editor of a request's text supports: single-line text has no advanced character attributes and
    /// is never dimension text.
    static TextEditor::Support editorSupport(const MTextLayoutRequest& request);

private:
    void initialize();
    /// The look and justification of a single-line text, over what its style gave the initial attributes.
    void applySingleLine(TextEditorCharAttributes& initial);
    void collectLines();

    MTextLayoutRequest mRequest;
    TextEditor mEditor;
    TextMeasurer mMeasure;
    EditorLayout mLayout;
    KoGePoint3d mOrigin;
    KoGeVector3d mX;
    KoGeVector3d mY;
    KoGeVector3d mNormal;
};

} // namespace kodb::text
