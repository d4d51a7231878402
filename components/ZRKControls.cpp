/*
 * Implements a picture widget, a bar that lays child widgets out in rows behind grips, a tool bar
 * with a uniform button size, and a frame that hands extra painting to a signal. Picture bytes are
 * decoded through a COM stream into a QImage. A changed picture then passes through
 * HandlePictureChange, which settles size and opacity and rebuilds the cached image that
 * paintEvent prefers to draw. The bar places its bands in AdjustBands, and its size hint reads
 * back the geometry set there. Form scaling walks down the widget tree and hands over to controls
 * that can scale themselves.
 */
#include "ZRKControls.h"

#include "IconFile.h"
#include "ZRKAreas.h"
#include "ZRKPackageTypes.h"
#include "ZRKStreamAdapter.h"

#include <QActionEvent>
#include <QBuffer>
#include <QChildEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>

#include <algorithm>

namespace {

// Reads a picture from data handed over as a COM stream, as the imaging libraries take it.
bool ReadPicture(com::IStream *AStream, QImage &AImage, TZRKPictureKind &AKind, QByteArray &AFormat,
                 QString &ErrorDesc)
{
    TComStreamDevice device(AStream);
    if (!device.isOpen()) {
        ErrorDesc = QStringLiteral("The picture data cannot be read");
        return false;
    }
    // Peeking leaves the read position alone, so the icon reader or QImageReader chosen below
    // still starts at the first byte.
    if (IsIconFileData(device.peek(6))) {
        if (!ReadIconFile(device.readAll(), AImage, ErrorDesc))
            return false;
        AKind = pkIcon;
        AFormat = "ico";
        return true;
    }
    QImageReader reader(&device);
    // The format is asked for before reading, because QImageReader reports an empty format once no
    // further image is left to read.
    const QByteArray format = reader.format();
    QImage image = reader.read();
    if (image.isNull()) {
        ErrorDesc = reader.errorString();
        return false;
    }
    // The outputs of this branch are written only after a successful decode. The kind matters
    // later: only pkBitmap can be drawn on through Canvas or have its key colour removed.
    AFormat = format;
    if (AFormat == "png")
        AKind = pkPng;
    else if (AFormat == "bmp" || AFormat == "dib")
        AKind = pkBitmap;
    else
        AKind = pkOther;
    AImage = std::move(image);
    return true;
}

// A transparent bitmap takes the colour of its bottom-left pixel as the transparent one.
QImage KeyedBitmap(const QImage &ABitmap)
{
    // ARGB32 lets each pixel be handled as one QRgb. A null result has to return before the pixel
    // lookup, since its height of 0 would ask for row -1.
    QImage keyed = ABitmap.convertToFormat(QImage::Format_ARGB32);
    if (keyed.isNull())
        return keyed;
    // Alpha is forced to opaque here and in the comparison, so only the colour counts: a pixel
    // 0x0000FF00 matches the key 0xFF00FF00. The key is copied before the loop because its own
    // pixel is cleared too.
    const QRgb key = keyed.pixel(0, keyed.height() - 1) | 0xFF000000u;
    for (int y = 0; y < keyed.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((line[x] | 0xFF000000u) == key)
                line[x] = 0;
        }
    }
    return keyed;
}

// A memory stream with the data, owned by the adapter that hands it on.
com::TComPtr<com::IStream> MemoryStreamOf(const QByteArray &AData)
{
    auto *buffer = new QBuffer;
    // QBuffer accepts setData only while it is closed, so the data goes in before open.
    buffer->setData(AData);
    buffer->open(QIODevice::ReadOnly);
    return com::TComPtr<com::IStream>(new TZRKStreamAdapter(buffer, true));
}

} // namespace

// Scales the child widgets of AParent by M/D. A control with its own ChangeScale gets the call and
// is not descended into, so its children are not scaled a second time from here; other controls
// are searched recursively. Child windows are skipped. ChangeScale must be a slot or Q_INVOKABLE
// with exactly two int parameters to be found by name.
void ScaleChildControls(QWidget &AParent, int M, int D)
{
    for (QObject *child : AParent.children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control || control->isWindow())
            continue;
        if (auto *text = qobject_cast<TMultiStyleText *>(control))
            text->ChangeScale(M, D);
        else if (control->metaObject()->indexOfMethod("ChangeScale(int,int)") >= 0)
            QMetaObject::invokeMethod(control, "ChangeScale", Qt::DirectConnection, Q_ARG(int, M),
                                      Q_ARG(int, D));
        else
            ScaleChildControls(*control, M, D);
    }
}

// Paints straight into the picture of AImage, so the image must outlive the canvas.
TZRKImageCanvas::TZRKImageCanvas(TZRKImage *AImage) : QPainter(&AImage->FPicture), FImage(AImage) {}

TZRKImageCanvas::~TZRKImageCanvas()
{
    // Painting must end before the picture is read again; otherwise the painter would still be
    // active on it while HandlePictureChange converts it.
    end();
    FImage->HandlePictureChange();
}

TZRKImage::TZRKImage(QWidget *parent) : QWidget(parent)
{
    resize(105, 105);
}

TZRKImage::~TZRKImage() = default;

// A null picture gets pkNone whatever AKind says. The stored file data is dropped because
// RebuildGdiPlusImage prefers it to FPicture and would otherwise bring back the previous picture.
void TZRKImage::SetPicture(const QImage &APicture, TZRKPictureKind AKind)
{
    FPicture = APicture;
    FPictureKind = APicture.isNull() ? pkNone : AKind;
    FPictureData.clear();
    FPictureFormat.clear();
    HandlePictureChange();
}

void TZRKImage::ClearPicture()
{
    SetPicture(QImage());
}

bool TZRKImage::LoadPictureFromData(const QByteArray &AData, QString &ErrorDesc)
{
    DoProgress(psStarting, 0, false, QRect(), QString());
    // Decoding goes into locals, so a failure leaves the current picture, kind and file data as
    // they were. Both outcomes report psEnding, which pairs with the psStarting above.
    QImage image;
    TZRKPictureKind kind = pkNone;
    QByteArray format;
    if (!ReadPicture(MemoryStreamOf(AData).Get(), image, kind, format, ErrorDesc)) {
        DoProgress(psEnding, 100, false, QRect(), QString());
        return false;
    }
    FPicture = std::move(image);
    FPictureKind = kind;
    FPictureData = AData;
    FPictureFormat = format;
    DoProgress(psEnding, 100, true, FPicture.rect(), QString());
    HandlePictureChange();
    return true;
}

bool TZRKImage::LoadPictureFromResource(const QString &AName, QString &ErrorDesc)
{
    TZRKResourcesReader &reader = GetSharedResourcesReader();
    const QByteArray data = reader.GetData(QString::fromLatin1(RT_RCDATA), AName);
    reader.Done();
    // Only a null array counts as a missing resource; an empty one that is not null goes on to the
    // decoder.
    if (data.isNull()) {
        ErrorDesc = QStringLiteral("Resource %1 not found").arg(AName);
        return false;
    }
    return LoadPictureFromData(data, ErrorDesc);
}

void TZRKImage::SetStretch(bool AValue)
{
    if (FStretch != AValue) {
        FStretch = AValue;
        HandlePictureChange();
    }
}

void TZRKImage::SetCenter(bool AValue)
{
    if (FCenter != AValue) {
        FCenter = AValue;
        HandlePictureChange();
    }
}

void TZRKImage::SetTransparent(bool AValue)
{
    if (FTransparent != AValue) {
        FTransparent = AValue;
        HandlePictureChange();
    }
}

void TZRKImage::SetProportional(bool AValue)
{
    if (FProportional != AValue) {
        FProportional = AValue;
        HandlePictureChange();
    }
}

void TZRKImage::SetAutoSize(bool AValue)
{
    if (FAutoSize != AValue) {
        FAutoSize = AValue;
        // The size hint depends on FAutoSize, so layouts are told in both directions. Switching it
        // off keeps the current size, and an empty picture never shrinks the widget to nothing.
        updateGeometry();
        if (FAutoSize && FPicture.width() > 0 && FPicture.height() > 0)
            resize(FPicture.size());
    }
}

QSize TZRKImage::sizeHint() const
{
    if (FAutoSize && !FPicture.isNull())
        return FPicture.size();
    return QSize(105, 105);
}

// Computes where the picture goes, in widget coordinates. FStretch fits it both up and down, while
// FProportional alone only shrinks a picture that exceeds the widget. A 200x100 picture in a
// 105x105 widget with FProportional gets width 105 and height int(52.5) = 52; FCenter then moves
// it down by (105 - 52) / 2 = 26.
QRect TZRKImage::CalcDestRect() const
{
    int w = FPicture.width();
    int h = FPicture.height();
    const int cw = width();
    const int ch = height();
    if (FStretch || (FProportional && (cw < w || ch < h))) {
        if (FProportional && w > 0 && h > 0) {
            const double ratio = double(w) / h;
            // The longer side is fitted first, and the other side takes over if it overflows. For
            // 200x100 in 120x40, width 120 gives height 60, which is too tall, so the height
            // becomes 40 and the width 80.
            if (w > h) {
                w = cw;
                h = int(cw / ratio);
                if (h > ch) {
                    h = ch;
                    w = int(ch * ratio);
                }
            } else {
                h = ch;
                w = int(ch * ratio);
                if (w > cw) {
                    w = cw;
                    h = int(cw / ratio);
                }
            }
        } else {
            w = cw;
            h = ch;
        }
    }
    QRect rect(0, 0, w, h);
    // The offset turns negative when the picture is larger than the widget, which crops both sides
    // about evenly: width 200 in 105 starts at -47.
    if (FCenter)
        rect.translate((cw - w) / 2, (ch - h) / 2);
    return rect;
}

// Returns a painter on the picture, or null with ErrorDesc set when the picture is not a bitmap.
// The caller owns the canvas, and the widget refreshes when it is destroyed.
std::unique_ptr<TZRKImageCanvas> TZRKImage::Canvas(QString &ErrorDesc)
{
    if (FPicture.isNull()) {
        // An empty picture first becomes a white bitmap of the widget's size. The minimum of 1 is
        // needed because a QImage with a zero side is null and cannot be painted on.
        FPicture = QImage(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
        FPicture.fill(Qt::white);
        FPictureKind = pkBitmap;
        FPictureData.clear();
        FPictureFormat.clear();
    }
    if (FPictureKind != pkBitmap) {
        ErrorDesc = QString::fromLatin1(SCannotModifyImage);
        return nullptr;
    }
    // The painter changes the bitmap, so the file data no longer describes it.
    FPictureData.clear();
    FPictureFormat.clear();
    return std::unique_ptr<TZRKImageCanvas>(new TZRKImageCanvas(this));
}

bool TZRKImage::GraphicIsTransparent() const
{
    switch (FPictureKind) {
    case pkBitmap:
        return FTransparent;
    case pkIcon:
        return true;
    case pkPng:
    case pkOther:
        return FPicture.hasAlphaChannel();
    case pkNone:
        break;
    }
    return false;
}

QImage TZRKImage::DrawSource() const
{
    if (FPictureKind != pkBitmap || !FTransparent || FPicture.isNull())
        return FPicture;
    return KeyedBitmap(FPicture);
}

void TZRKImage::HandlePictureChange()
{
    // The resize comes first because CalcDestRect below works from the widget's current size.
    if (FAutoSize && FPicture.width() > 0 && FPicture.height() > 0) {
        resize(FPicture.size());
        updateGeometry();
    }
    if (!FPicture.isNull())
        setAttribute(Qt::WA_OpaquePaintEvent, !GraphicIsTransparent() && CalcDestRect() == rect());
    else
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (!FDrawing)
        update();
    RebuildGdiPlusImage();
}

void TZRKImage::RebuildGdiPlusImage()
{
    // Both caches are emptied first, so each early return and each kind not handled below leaves
    // FGPImg null, and paintEvent falls back to DrawSource.
    FGPImg = QImage();
    FScaledImg = QImage();
    if (!ZRKControls::GdiPlusEnabled || FPicture.isNull())
        return;
    try {
        if (FPictureKind == pkPng || FPictureKind == pkBitmap) {
            // The picture travels as file data: its own when it came from a file, else written as PNG.
            QByteArray data = FPictureData;
            if (data.isEmpty()) {
                QBuffer buffer(&data);
                buffer.open(QIODevice::WriteOnly);
                if (!FPicture.save(&buffer, "png"))
                    return;
            }
            QImage image;
            TZRKPictureKind kind = pkNone;
            QByteArray format;
            QString error;
            if (!ReadPicture(MemoryStreamOf(data).Get(), image, kind, format, error))
                return;
            if (FPictureKind == pkBitmap && FTransparent)
                image = KeyedBitmap(image);
            FGPImg = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else if (FPictureKind == pkIcon) {
            // The icon reader has already made the mask's opaque pixels opaque.
            FGPImg = FPicture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    } catch (...) {
        // A failed conversion costs only the smooth drawing; the plain path still shows the
        // picture.
        FGPImg = QImage();
    }
}

void TZRKImage::paintEvent(QPaintEvent *)
{
    // FDrawing keeps HandlePictureChange from scheduling another paint while one is running. The
    // previous value is restored at the end, so a nested paint does not clear the flag for the
    // outer one.
    const bool wasDrawing = std::exchange(FDrawing, true);
    QPainter painter(this);
    const QRect dest = CalcDestRect();
    if (ZRKControls::GdiPlusEnabled && !FGPImg.isNull()) {
        if (!dest.isEmpty()) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Scaling is done in device pixels to stay sharp on high-density screens: a width of
            // 105 at ratio 1.5 becomes 158. The result is kept until the target size changes or
            // RebuildGdiPlusImage clears it.
            const qreal ratio = devicePixelRatioF();
            const QSize target = (QSizeF(dest.size()) * ratio).toSize();
            if (FScaledImg.size() != target) {
                FScaledImg = target == FGPImg.size()
                                 ? FGPImg
                                 : FGPImg.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                // With the ratio set, drawImage maps the device pixels back to the logical size of
                // dest.
                FScaledImg.setDevicePixelRatio(ratio);
            }
            painter.drawImage(dest.topLeft(), FScaledImg);
        }
    } else if (!FPicture.isNull()) {
        painter.drawImage(dest, DrawSource());
    }
    FDrawing = wasDrawing;
}

void TZRKImage::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Releasing outside the widget cancels the click. Qt sends a release after each press of a
    // double click, so OnClick is emitted both before and after OnDblClick.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit OnClick();
}

void TZRKImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit OnDblClick();
}

void TZRKImage::DoProgress(TProgressStage Stage, int PercentDone, bool RedrawNow, const QRect &R,
                           const QString &Msg)
{
    // repaint draws at once, unlike update, so the widget is redrawn before the listeners of
    // OnProgress run.
    if (FIncrementalDisplay && RedrawNow && isVisible())
        repaint();
    emit OnProgress(this, Stage, PercentDone, RedrawNow, R, Msg);
}

TZRKControlBar::TZRKControlBar(QWidget *parent) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TZRKControlBar::SetRowSize(int AValue)
{
    if (AValue > 0 && AValue != FRowSize) {
        FRowSize = AValue;
        AdjustBands();
        updateGeometry();
    }
}

void TZRKControlBar::AddBand(QWidget *ABand, int ARow)
{
    if (!ABand)
        return;
    // The row is recorded before reparenting, because setParent sends ChildAdded, which already
    // runs AdjustBands. Negative rows become 0, and adding a band again moves it to the new row.
    FRows[ABand] = std::max(0, ARow);
    ABand->setParent(this);
    // setParent hides a widget, and AdjustBands skips hidden ones, so the band has to be shown
    // before the layout below.
    ABand->show();
    AdjustBands();
    updateGeometry();
}

void TZRKControlBar::ChangeScale(int M, int D)
{
    if (!FScalingEnabled || M == D || D < 1)
        return;
    // Children are scaled first so that AdjustBands measures their new size hints.
    ScaleChildControls(*this, M, D);
    AdjustBands();
}

int TZRKControlBar::GripWidth() const
{
    // The grip grows with the font, from a floor of 9 pixels: a font height of 26 gives 26 * 9 /
    // 13 = 18.
    return std::max(9, fontMetrics().height() * 9 / 13);
}

// The width comes from where the bands were last placed, so it follows AdjustBands. The height
// counts up to the highest row in use, including empty rows before it: one band in row 2 gives
// three rows.
QSize TZRKControlBar::sizeHint() const
{
    int rows = 1;
    int right = 0;
    for (QWidget *band : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (band->isWindow() || band->isHidden())
            continue;
        const auto found = FRows.find(band);
        rows = std::max(rows, (found == FRows.end() ? 0 : found->second) + 1);
        right = std::max(right, band->geometry().right() + 1);
    }
    return QSize(right + 2, rows * FRowSize);
}

QSize TZRKControlBar::minimumSizeHint() const
{
    // The bar may be narrowed freely, but its rows keep their full height.
    return QSize(0, sizeHint().height());
}

bool TZRKControlBar::event(QEvent *event)
{
    const bool result = QFrame::event(event);
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
    case QEvent::LayoutRequest:
    case QEvent::FontChange:
        // The child may already be partly destroyed, so its pointer serves only as a map key and
        // is never dereferenced. Erasing it keeps a later widget at the same address from
        // inheriting the row.
        if (event->type() == QEvent::ChildRemoved)
            FRows.erase(static_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()));
        AdjustBands();
        if (event->type() != QEvent::LayoutRequest)
            updateGeometry();
        break;
    default:
        break;
    }
    return result;
}

void TZRKControlBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    AdjustBands();
}

// Places the visible bands of each row from left to right, in child order. With a grip of 9 and
// FRowSize 26, a band of width 50 in row 1 lands at x 11, y 28 with height 22, and the next one in
// that row at x 74. Bands are not shrunk to the width of the bar.
void TZRKControlBar::AdjustBands()
{
    // Moving a band can raise events that lead back here; the flag stops that recursion.
    if (FAdjusting)
        return;
    FAdjusting = true;
    std::map<int, int> nextLeft;
    const int grip = GripWidth();
    for (QWidget *band : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (band->isWindow() || band->isHidden())
            continue;
        const auto found = FRows.find(band);
        const int row = found == FRows.end() ? 0 : found->second;
        // try_emplace starts a row at 2 on its first band and afterwards returns the running
        // position, which the reference then advances.
        int &left = nextLeft.try_emplace(row, 2).first->second;
        const QSize hint = band->sizeHint();
        const int width = std::max(hint.width(), band->minimumWidth());
        band->setGeometry(left + grip, row * FRowSize + 2, width, std::max(1, FRowSize - 4));
        left += grip + width + 4;
    }
    FAdjusting = false;
    update();
}

void TZRKControlBar::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const int grip = GripWidth();
    for (QWidget *band : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (band->isWindow() || band->isHidden())
            continue;
        QStyleOption option;
        option.initFrom(this);
        // The handle sits in the gap that AdjustBands reserved left of the band, ending 2 pixels
        // before it.
        option.rect = QRect(band->x() - grip, band->y(), grip - 2, band->height());
        option.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarHandle, &option, &painter, this);
    }
}

TZRKToolBar::TZRKToolBar(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    FOriginalButtonSize = QSize(FButtonWidth, FButtonHeight);
}

void TZRKToolBar::SetButtonSize(int AWidth, int AHeight)
{
    if (AWidth == FButtonWidth && AHeight == FButtonHeight)
        return;
    FButtonWidth = AWidth;
    FButtonHeight = AHeight;
    // Separators and embedded widgets are also actions; the cast in ApplyButtonSize passes over
    // whatever is not a QToolButton, including null.
    for (QAction *action : actions())
        ApplyButtonSize(widgetForAction(action));
    updateGeometry();
}

// Takes the current button size as the new original size, replacing the one recorded by the
// constructor.
void TZRKToolBar::ReadState()
{
    FOriginalButtonSize = QSize(FButtonWidth, FButtonHeight);
}

void TZRKToolBar::actionEvent(QActionEvent *event)
{
    // The base class creates the button for an added action, so it must run before widgetForAction
    // can find it.
    QToolBar::actionEvent(event);
    if (event->type() == QEvent::ActionAdded)
        ApplyButtonSize(widgetForAction(event->action()));
}

void TZRKToolBar::ApplyButtonSize(QWidget *AButton) const
{
    if (auto *button = qobject_cast<QToolButton *>(AButton)) {
        // The width is only a minimum, so a long caption can widen its button, while the height is
        // fixed to keep the row even.
        button->setMinimumWidth(FButtonWidth);
        button->setFixedHeight(FButtonHeight);
    }
}

TZRKPaintPanel::TZRKPaintPanel(QWidget *parent) : QFrame(parent) {}

void TZRKPaintPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    // Emitted inside the paint event after the frame is drawn, so a directly connected handler can
    // open a QPainter on the panel and draws over the frame.
    emit OnPaint(this);
}
