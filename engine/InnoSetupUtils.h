#pragma once

#include "script/Elements.h"

#include <QString>

// Import of Inno Setup installer scripts ("*.iss") into update templates. Only [CustomMessages],
// [Components] and [Files] are read; nothing in a script is ever run or evaluated.

class TVariableList;

// A cursor over the script text.
struct TISSCursor
{
    const QString *Text = nullptr;
    qsizetype Pos = 0;

    explicit TISSCursor(const QString &text) : Text(&text) {}
    bool AtEnd() const { return Pos >= Text->size(); }
    QChar Peek() const { return AtEnd() ? QChar() : Text->at(Pos); }
};

// The characters up to the next CR, LF or end, trimmed of code 32 or less; one CR and then one LF after
// the line are skipped. False at the end of the text.
bool ReadISSLine(TISSCursor &p, QString &line);
// The next line that is not empty and is not a comment (";" first).
bool ReadISSDataLine(TISSCursor &p, QString &line);
// Skips code 32 or less, then reads a letter or "_" followed by letters, digits and "_".
bool ReadISSIdent(TISSCursor &p, QString &ident);
// Skips code 32 or less, then reads a run of characters above code 32.
bool ReadISSWord(TISSCursor &p, QString &word);
// Skips code 32 or less and consumes ch when it comes next.
bool SkipISSChar(TISSCursor &p, QChar ch);
// Expands one constant name: "cm:Name" from the custom messages, "app" to ".". False for anything else.
bool ExpandISSConstant(const QString &name, const TVariableList *customMessages, QString &value);
// One "Name: Value" parameter of an entry line. allKnown turns false when a constant stayed unexpanded.
bool ReadISSParam(TISSCursor &p, const TVariableList *customMessages, QString &name, QString &value,
                  bool &allKnown);

// An update template made from an Inno Setup script: each component becomes a block, each file entry a copy
// command in its component's block; parameters become conditions, update modes and notes.
class TISSScript : public TScript
{
public:
    TISSScript() = default;

    // Clears the template and fills it from the script text. What cannot be mapped becomes a note on its
    // element, and entries without what a template needs are left out. A script whose components nest
    // deeper than a template file can hold is refused: the template stays empty and ErrorDesc says why.
    bool ParseISS(const QString &ISSScript, QString &ErrorDesc);
    // The same, for callers that only look at the template.
    void ParseISS(const QString &ISSScript);
    // Why the last ParseISS gave a template without any element, said in words the operator can act on
    // (no [Components] section, no component entry, no entry a template can take); empty when it gave some.
    QString NothingImportedReason() const;

private:
    bool FComponentsSection = false;
    int FComponentEntries = 0;
};
