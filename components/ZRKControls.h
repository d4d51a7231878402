#pragma once

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QToolBar>
#include <QWidget>

#include <map>
#include <memory>

// Small controls of the tool's forms: a picture drawn with smooth scaling, a control bar whose scaling can
// be switched off, a tool bar that remembers its design button size, and a panel that tells when it was
// painted.

namespace ZRKControls {
// Pictures are prepared for smooth scaled drawing; with the flag off they are stretch-drawn as they are.
inline bool GdiPlusEnabled = true;
} // namespace ZRKControls

// The form scaling step for the controls inside AParent: a multi-style text, or a control with an
// invokable ChangeScale(int, int), scales itself and what it holds; the others are walked into. Separate
// windows are left to themselves.
void ScaleChildControls(QWidget &AParent, int M, int D);

// What a picture holds; bitmaps and PNG images are the tool's own artwork, icons come from icon files.
enum TZRKPictureKind
{
    pkNone,
    pkBitmap,
    pkPng,
    pkIcon,
    pkOther, // another format the image readers know; drawn as it is, never prepared
};

enum TProgressStage
{
    psStarting,
    psRunning,
    psEnding,
};

class TZRKImage;

// A painter on the bitmap of a TZRKImage; the control takes the change when the canvas goes away.
class TZRKImageCanvas : public QPainter
{
public:
    ~TZRKImageCanvas();

private:
    friend class TZRKImage;
    explicit TZRKImageCanvas(TZRKImage *AImage);
    TZRKImage *FImage;
};

// A picture control. PNG, bitmap and icon pictures are handed as file data through the stream adapter to
// the image reader and drawn with smooth (area-averaging) scaling and alpha into the destination
// rectangle; other pictures are stretch-drawn.
class TZRKImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *SCannotModifyImage = "Can only modify an image if it contains a bitmap";

    explicit TZRKImage(QWidget *parent = nullptr);
    ~TZRKImage() override;

    const QImage &Picture() const { return FPicture; }
    TZRKPictureKind PictureKind() const { return FPictureKind; }
    // Takes a copy of the picture.
    void SetPicture(const QImage &APicture, TZRKPictureKind AKind = pkBitmap);
    void ClearPicture();
    // Reads a picture from file data (PNG, BMP, ICO and what else the image readers know). False, with the
    // reader's reason, when the data holds no picture; the picture shown then stays.
    bool LoadPictureFromData(const QByteArray &AData, QString &ErrorDesc);
    // The same for a raw-data resource of the program ("aboutpng").
    bool LoadPictureFromResource(const QString &AName, QString &ErrorDesc);

    bool Stretch() const { return FStretch; }
    void SetStretch(bool AValue);
    bool Center() const { return FCenter; }
    void SetCenter(bool AValue);
    // A bitmap whose bottom-left pixel colour is drawn transparent.
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool AValue);
    bool Proportional() const { return FProportional; }
    void SetProportional(bool AValue);
    bool IncrementalDisplay() const { return FIncrementalDisplay; }
    void SetIncrementalDisplay(bool AValue) { FIncrementalDisplay = AValue; }
    // Sizes the control to its picture.
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool AValue);

    // Where the picture goes inside the control.
    QRect CalcDestRect() const;
    // A painter on the picture's bitmap; an empty picture first becomes a white bitmap of the control's
    // size. Null with SCannotModifyImage when the picture is not a bitmap.
    std::unique_ptr<TZRKImageCanvas> Canvas(QString &ErrorDesc);
    // The picture as prepared for smooth drawing; null when it is stretch-drawn instead.
    const QImage &PreparedImage() const { return FGPImg; }

    QSize sizeHint() const override;

signals:
    void OnClick();
    void OnDblClick();
    void OnProgress(TZRKImage *Sender, TProgressStage Stage, int PercentDone, bool RedrawNow, const QRect &R,
                    const QString &Msg);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void DoProgress(TProgressStage Stage, int PercentDone, bool RedrawNow, const QRect &R,
                    const QString &Msg);

private:
    friend class TZRKImageCanvas;
    void HandlePictureChange();
    void RebuildGdiPlusImage();
    bool GraphicIsTransparent() const;
    // The picture with the transparent colour of a transparent bitmap keyed out.
    QImage DrawSource() const;

    QImage FGPImg;
    QImage FScaledImg; // FGPImg at the last destination size, device pixels
    QImage FPicture;
    TZRKPictureKind FPictureKind = pkNone;
    QByteArray FPictureData; // the file data the picture was read from, if any
    QByteArray FPictureFormat;
    bool FStretch = false;
    bool FCenter = false;
    bool FIncrementalDisplay = false;
    bool FTransparent = false;
    bool FDrawing = false;
    bool FProportional = false;
    bool FAutoSize = false;
};

// A control bar: its bands (child controls) stand in rows of RowSize pixels, each after a grip, in the order
// they were added. With ScalingEnabled off the bar and its bands keep their sizes when the form is scaled.
class TZRKControlBar : public QFrame
{
    Q_OBJECT
public:
    explicit TZRKControlBar(QWidget *parent = nullptr);

    bool ScalingEnabled() const { return FScalingEnabled; }
    void SetScalingEnabled(bool AValue) { FScalingEnabled = AValue; }
    int RowSize() const { return FRowSize; }
    void SetRowSize(int AValue);
    // Puts a control on the bar in the row given (from 0); the bar becomes its parent.
    void AddBand(QWidget *ABand, int ARow = 0);
    // The form scaling step of the bar: its bands' own scalable controls follow the form, unless scaling
    // is off.
    Q_INVOKABLE void ChangeScale(int M, int D);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void AdjustBands();
    int GripWidth() const;

    bool FScalingEnabled = true;
    int FRowSize = 26;
    std::map<const QWidget *, int> FRows;
    bool FAdjusting = false;
};

// A tool bar whose buttons are ButtonWidth x ButtonHeight (at least that wide with captions). It remembers
// the button size its form was built with, from which form scaling sizes the buttons.
class TZRKToolBar : public QToolBar
{
    Q_OBJECT
public:
    explicit TZRKToolBar(QWidget *parent = nullptr);

    int ButtonWidth() const { return FButtonWidth; }
    int ButtonHeight() const { return FButtonHeight; }
    void SetButtonSize(int AWidth, int AHeight);
    QSize OriginalButtonSize() const { return FOriginalButtonSize; }
    // The form is built: the current button size becomes the original one.
    void ReadState();

protected:
    void actionEvent(QActionEvent *event) override;

private:
    void ApplyButtonSize(QWidget *AButton) const;

    int FButtonWidth = 23;
    int FButtonHeight = 22;
    QSize FOriginalButtonSize;
};

// A panel that announces every paint, after its own; handlers run inside the paint event.
class TZRKPaintPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TZRKPaintPanel(QWidget *parent = nullptr);

signals:
    void OnPaint(TZRKPaintPanel *Sender);

protected:
    void paintEvent(QPaintEvent *event) override;
};
