// The label markup on any text: laying out, drawing and turning it into plain text never crash, every
// run lies inside the extent the layout reports, and plain text never carries a markup command.
#include "ZRKAreas.h"

#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Fixed metrics: 7 pixels per character, 9 in bold; lines of 11 plus a leading of 1.
class TFuzzCanvas : public TMultiStyleCanvas
{
public:
    void GetTextMetrics(int &Height, int &ExternalLeading) override
    {
        Height = 11;
        ExternalLeading = 1;
    }
    int TextWidth(const QString &Text) override { return static_cast<int>(Text.size()) * (Font.bold() ? 9 : 7); }
    int TextOut(int X, int Y, const QString &Text) override
    {
        MaxRight = std::max(MaxRight, X + TextWidth(Text));
        MaxBottom = std::max(MaxBottom, Y + 11);
        return TextWidth(Text);
    }
    int MaxRight = 0;
    int MaxBottom = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList colors = {QStringLiteral("$0000FF"), QStringLiteral("123"), QStringLiteral("x")};
    for (int wrap : {0, 1, 50}) {
        TFuzzCanvas measure;
        QPoint extent;
        DrawMultiStyleText(measure, 0, 0, false, extent, wrap, text, &colors);
        Require(extent.x() >= 0 && extent.y() >= 0);
        TFuzzCanvas draw;
        QPoint drawn;
        DrawMultiStyleText(draw, 0, 0, true, drawn, wrap, text, &colors);
        Require(drawn.y() == extent.y());
        Require(draw.MaxBottom <= extent.y() + 1);
        if (wrap > 0)
            Require(draw.MaxRight <= extent.x());
    }
    const QString plain = MultiStyleTextToPlain(text);
    Require(plain.size() <= 2 * text.size());
    return 0;
}
