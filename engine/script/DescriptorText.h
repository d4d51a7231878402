#pragma once

// The descriptor text while the generator writes it. The descriptor is saved as a text of the
// single-byte code page, so it is kept as those bytes for as long as every character written has an
// exact single-byte form: half the memory of UTF-16, and no second copy when it is saved. From the first
// character without one (a name the code page cannot write) it is kept as UTF-16 instead, and whoever
// saves it then learns that it cannot be written.
//
// Either form gives back exactly the UTF-16 text that was appended; sizes count UTF-16 code units in
// both forms (a character with a single-byte form is one code unit and one byte).

#include <QByteArray>
#include <QString>
#include <QStringView>

class TDescriptorText
{
public:
    enum TMode
    {
        dtmText,  // keeps the text
        dtmCount, // keeps only its size: for a walk whose text is thrown away
    };

    explicit TDescriptorText(TMode Mode = dtmText);

    void Append(QStringView Text);
    // Puts Text in front, in the same buffer.
    void Prepend(QStringView Text);
    // Cuts the text back to its first Size code units.
    void Truncate(qsizetype Size);
    void Clear();
    // Makes room for Size code units in all.
    void Reserve(qsizetype Size);

    qsizetype Size() const { return FSize; }
    bool IsEmpty() const { return FSize == 0; }

    // True while the text is held as single-byte code-page bytes.
    bool IsAnsi() const { return FAnsi; }
    // The text in the single-byte code page, handed over (the text is empty afterwards); false when a
    // character has no single-byte form.
    bool TakeAnsi(QByteArray &Bytes);
    // The UTF-16 text, handed over.
    QString TakeText();
    // The UTF-16 text; the object keeps its own.
    QString ToText() const;

private:
    void AppendSlow(QStringView Text);
    void SwitchToUtf16();

    TMode FMode;
    bool FAnsi = true;
    // The code page writes the characters 1-127 as the bytes of the same value.
    bool FAsciiIdentity = false;
    qsizetype FSize = 0;
    QByteArray FBytes;
    QString FText;
};
