#pragma once

#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>

#include "StrUtils.h"

// Form scaling. The forms are designed for a text height of kDesignTextHeight pixels; once a form's controls
// are built it is scaled by M / D, the text height of its font on this system over the design height (the
// device pixel ratio already takes care of the screen's resolution). Layouts follow the font by themselves;
// what they do not follow - pixel numbers that dialogs compute in code, image-list sizes, tool-button sizes,
// grid widths, owner-drawn item heights, button image margins - is scaled here.

// The text height the forms are designed for.
inline constexpr int kDesignTextHeight = 13;

// MulDiv (StrUtils) rounds every scaled number.

// A scaled image-list size: above 4 it goes down to a multiple of 4, the sizes the artwork is drawn at, so
// that a 16-pixel picture on a form scaled by 14 / 13 stays 16 pixels instead of being resampled to 17.
int RoundImageListSize(int AScaledSize);

// A form that remembers the last scale applied to it and scales the pixel numbers its code computes.
class TScaledForm : public QDialog
{
    Q_OBJECT
public:
    explicit TScaledForm(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // The last scaling step only, not the product of all steps; 1 / 1 until the form is read.
    int LastScaleMul = 1;
    int LastScaleDiv = 1;

    // ANumber scaled by the last scale (MulDiv rounding); unchanged for a scale of 1 or a divisor below 1.
    int ScaleNumber(int ANumber) const;
    // An image-list size of the design scaled by the last scale (RoundImageListSize).
    int ScaleImageListSize(int ASize) const { return RoundImageListSize(ScaleNumber(ASize)); }
    double ScaleExtNumber(double ANumber) const;
    // Scales the form and its controls by M / D (its size and the controls' own scaling steps) and
    // remembers the scale.
    virtual void ChangeScale(int M, int D);

protected:
    // The form's controls are built with their design numbers: scale them for this system (ReadFormState).
    // Forms call it at the end of their constructor.
    void ReadState(QSize ADesignClientSize = QSize());
};

// Called for every form read, after its controls have been scaled and before its client size is applied,
// with M = D = 1 when the form was not scaled. Set by the scaling registry at start.
using TFormScaleHook = void (*)(QWidget &AForm, int M, int D);
extern TFormScaleHook FormScaleHook;

// What the form loader does once a form's controls are built with their design numbers: tool bars record
// their button size; with M the text height of the form's font and D ADesignTextHeight, when they differ,
// the controls' own scaling steps run (ScaleChildControls), a TScaledForm records M / D and FormScaleHook
// is called with (form, M, D); otherwise a TScaledForm records 1 / 1 and the hook gets (form, 1, 1).
// Then the form gets ADesignClientSize scaled the same way, when it is given. Gives the scale applied, for
// plain forms that scale a few numbers of their own.
struct TFormScale
{
    int M = 1;
    int D = 1;
    int Scale(int ANumber) const { return M == D || D <= 0 ? ANumber : MulDiv(ANumber, M, D); }
};
TFormScale ReadFormState(QWidget &AForm, QSize ADesignClientSize = QSize(),
                         int ADesignTextHeight = kDesignTextHeight);

// The scaling registry: callbacks offered every component of a scaled form, in registration order, until
// one answers true (handled).
using TOnScaleComponentCallback = bool (*)(QObject *Component, int M, int D);

struct TScaleComponentInfo
{
    QString MethodID;
    TOnScaleComponentCallback OnScaleComponent = nullptr;
};

// Replaces the callback of MethodID (letter case ignored) in its place, appends a new one, or removes the
// entry when Callback is null.
void RegisterScaleComponentCallback(const QString &MethodID, TOnScaleComponentCallback Callback);
const QList<TScaleComponentInfo> &ScaleComponentCallbacks();

// Offers every component of Component (the objects below it, without separate windows and what they hold)
// to the registry. Nothing for a missing Component, M = D or D below 1.
void ScaleComponents(QObject *Component, int M, int D);

// Properties through which the tool's owner-drawn lists and combo boxes keep their item height (int) and
// push buttons their image margins (QMargins); their delegates and styles read them. Controls without
// them are left alone by the scaling.
inline constexpr const char *kItemHeightProperty = "ItemHeight";
inline constexpr const char *kImageMarginsProperty = "ImageMargins";

// The callbacks the registry starts with, in this order: "ZRKImageListResource", "ToolBar", "ControlBar",
// "DrawGrid", "StringGrid", "ListBox", "CheckListBox", "ComboBox", "Button".
bool ScaleImageListResource(QObject *Component, int M, int D);
bool ScaleToolBar(QObject *Component, int M, int D);
bool ScaleControlBar(QObject *Component, int M, int D);
bool ScaleDrawGrid(QObject *Component, int M, int D);
bool ScaleStringGrid(QObject *Component, int M, int D);
bool ScaleListBox(QObject *Component, int M, int D);
bool ScaleCheckListBox(QObject *Component, int M, int D);
bool ScaleComboBox(QObject *Component, int M, int D);
bool ScaleButton(QObject *Component, int M, int D);
