#pragma once

#include <QString>

#include <functional>

// The value check of an input dialog: true accepts the value; false keeps the dialog open and shows
// ErrorDesc when it is not empty.
using TOnCheckValue = std::function<bool(const QString &AValue, QString &ErrorDesc)>;

// Where the input dialog's controls go, top to bottom, in pixels of the form; the design distances (16, 6, 8)
// are already scaled.
struct TInputDlgLayout
{
    bool NoteVisible = false;
    int TitleTop = 0;
    int EditTop = 0;
    int ButtonsTop = 0;
    int OKLeft = 0;
    int CancelLeft = 0;
    int ClientHeight = 0;
};

// What the layout is computed from: the sizes the controls have at the current font and scale.
struct TInputDlgLayoutInput
{
    bool HasNote = false;
    int NoteTop = 0;
    int NoteHeight = 0; // the note's height at its width, word-wrapped
    int TitleHeight = 0;
    int EditHeight = 0;
    int ButtonHeight = 0;
    int OKWidth = 0;
    int CancelWidth = 0;
    int ClientWidth = 0;
    int ScaleMul = 1;
    int ScaleDiv = 1;
};

class TInputDlgLogic
{
public:
    // The title 16 below the note (or where the note would be without one), the edit 6 below the title,
    // both buttons 16 below the edit and centred as a pair with 8 between them, 16 below the buttons.
    static TInputDlgLayout Layout(const TInputDlgLayoutInput &AInput);
    // Runs the check, when there is one. An exception of the check refuses the value with its text.
    static bool CheckValue(const TOnCheckValue &AOnCheckValue, const QString &AValue, QString &ErrorDesc);
};
