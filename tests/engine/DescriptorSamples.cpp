/*
 * Builds one descriptor text with the script writers and fixed values and returns it as ANSI
 * bytes, so that tests can read, sign and compare the same content again and again.
 */
#include "DescriptorSamples.h"

#include "CodePage.h"
#include "script/ScriptFormat.h"

using namespace scriptformat;

namespace testsupport {

QByteArray SampleDescriptor()
{
    TDescriptorInfo info;
    info.UpdateID = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // The last letter is outside ASCII, so the conversion at the end has more to do than copy
    // plain characters.
    info.Name = QStringLiteral("Update 7 \u010d");
    info.TemplateID = QStringLiteral("T1");
    info.TemplateFile = QStringLiteral("C:\\templates\\main.tpl");
    info.SourceFolder = QStringLiteral("C:\\build\\out");
    info.TimeStamp = QStringLiteral("2026.12.17/10:11:12:013");
    // The description holds an empty line and a line reading "[END]", which looks like the mark
    // that closes the section.
    QString text =
        WriteDescriptorHead(info, {QStringLiteral("First line"), QString(), QStringLiteral("[END]")});
    text += WriteComment(QString(), QStringLiteral("generated"));
    text += QStringLiteral("IF PLATFORM = x64\r\n");
    text += WriteCreateDirBlock(QString(kIndentStep), QStringLiteral(".\\bin"));
    TCopyBlock copy;
    copy.IsArchive = true;
    copy.Source = QStringLiteral("bin\\app.exe.zip");
    copy.SrcSize = 1234;
    // 86 letters and "==" make 88 characters, the Base64 length of a 64 byte hash: 22 groups of
    // four, the last with two fill characters.
    copy.SrcHash = QString(88 - 2, QLatin1Char('A')) + QStringLiteral("==");
    copy.Dst = QStringLiteral(".\\bin\\app.exe");
    copy.DstSize = 5678;
    copy.DstHash = QString(88 - 2, QLatin1Char('B')) + QStringLiteral("==");
    text += QStringLiteral(
        "  IF NOT FILEEXISTS \".\\bin\\app.exe\"\r\n  OR FILEVERSION \".\\bin\\app.exe\" < 2.0.0.5\r\n");
    text += WriteCopyBlock(QStringLiteral("    "), copy);
    text += QStringLiteral("  ENDIF\r\n");
    text += QStringLiteral("ELSEIF OPERATINGSYSTEM >= \"Windows 7\"\r\n  AND LANGUAGE = ENG\r\n");
    // The block is used again, so both hashes carry over from the archive copy.
    copy.IsArchive = false;
    copy.Source = QStringLiteral("readme.txt");
    copy.SrcSize = copy.DstSize = 10;
    copy.Dst = QStringLiteral(".\\readme.txt");
    text += WriteCopyBlock(QString(kIndentStep), copy);
    text += QStringLiteral("ELSE\r\n  // nothing\r\nENDIF\r\n");
    return codepage::ToAnsi(text);
}

} // namespace testsupport
