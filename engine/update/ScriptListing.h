#pragma once

#include <QString>

// Font of a run of rich text: face, size in points, style, colour, pitch and character set.
struct TRichEditFontAttr
{
    enum TStyle
    {
        fsBold = 1,
        fsItalic = 2,
        fsUnderline = 4,
        fsStrikeOut = 8
    };
    enum TPitch
    {
        fpDefault,
        fpFixed,
        fpVariable
    };

    QString Name;
    int Size = 9;
    int Style = 0;     // TStyle flags
    quint32 Color = 0; // 0xRRGGBB
    TPitch Pitch = fpDefault;
    int CharSet = 0;

    bool operator==(const TRichEditFontAttr &) const = default;
};

// Where the update-script checker prints its coloured listing. The rich-edit helpers of the widget
// target write it into a text control; the engine itself only calls this interface.
class TScriptListingSink
{
public:
    virtual ~TScriptListingSink() = default;
    // Appends a run of text at the end, in the font given.
    virtual void AddText(const QString &AText, const TRichEditFontAttr &AFontAttr) = 0;
    // The run followed by CR LF.
    void AddLine(const QString &AText, const TRichEditFontAttr &AFontAttr)
    {
        AddText(AText + QStringLiteral("\r\n"), AFontAttr);
    }
};

// The fonts of the coloured listing, all "Courier New" 9 points.
namespace scriptlisting {

inline constexpr quint32 kBlack = 0x000000;
inline constexpr quint32 kCommentGreen = 0x008000;
inline constexpr quint32 kBlue = 0x0000FF;
inline constexpr quint32 kGrey = 0x808080;
inline constexpr quint32 kRed = 0xFF0000;
// IF levels, by nesting depth modulo 5: red, orange, green, teal, azure.
inline constexpr quint32 kDepthColors[5] = {0xE00000, 0xE08000, 0x00A000, 0x008080, 0x0080E0};

TRichEditFontAttr Font(int AStyle, quint32 AColor);
inline TRichEditFontAttr EmptyLineFont()
{
    return Font(0, kBlack);
}
inline TRichEditFontAttr CommentFont()
{
    return Font(TRichEditFontAttr::fsItalic, kCommentGreen);
}
inline TRichEditFontAttr HeaderFont()
{
    return Font(TRichEditFontAttr::fsBold, kBlack);
}
// Depth below 0: a line without an open IF.
TRichEditFontAttr ConditionFont(int ADepth);
inline TRichEditFontAttr MainParamFont()
{
    return Font(0, kBlue);
}
inline TRichEditFontAttr OtherParamFont()
{
    return Font(0, kGrey);
}
inline TRichEditFontAttr ErrorFont()
{
    return Font(0, kRed);
}
inline TRichEditFontAttr AfterErrorFont()
{
    return Font(0, kGrey);
}

} // namespace scriptlisting
