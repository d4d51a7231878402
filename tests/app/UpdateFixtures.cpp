/*
 * Writes a small product tree to disk, builds a script template whose three copy commands match
 * that tree, and runs the generator over both to get a descriptor as ANSI bytes.
 * GenerateDescriptor builds the template itself but not the tree, so MakeProductTree goes first.
 * The paths of the tree and the masks of the template have to change together.
 */
#include "UpdateFixtures.h"

#include "../engine/TemplateBuilders.h"
#include "CodePage.h"
#include "TestFiles.h"
#include "script/Generator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace testsupport {

void AddCopyCommand(TElements *AParent, const QString &ASource, const QString &ATarget)
{
    AddCopy(AParent, ASource, ATarget);
}

void WriteBytes(const QString &APath, const QByteArray &AData)
{
    WriteFile(APath, AData);
}

QByteArray ReadBytes(const QString &APath)
{
    QFile file(APath);
    // A file that cannot be opened reads like an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void MakeProductTree(const QString &ARoot)
{
    QByteArray program;
    // 7 shares no divisor with the prime 251, so the bytes run through 0 to 250 before the pattern
    // repeats; byte 36 is 252 % 251 = 1.
    for (int i = 0; i < 4000; ++i)
        program += char(i * 7 % 251);
    WriteBytes(ARoot + QStringLiteral("/bin/app.exe"), program);
    WriteBytes(ARoot + QStringLiteral("/bin/lang/en.txt"), QByteArray(3000, 'e') + "\r\nend\r\n");
    WriteBytes(ARoot + QStringLiteral("/readme.txt"), "Read me first\r\n");
}

void BuildProductTemplate(TScript &AScript)
{
    AScript.Name = QStringLiteral("Product");
    AScript.SetNewID();
    auto *core = AddChild<TBlockInfo>(&AScript);
    core->Name = QStringLiteral("core");
    core->Description = QStringLiteral("Core");
    AddCopyCommand(core, QStringLiteral("bin\\app.exe"), QStringLiteral("bin"));
    AddCopyCommand(core, QStringLiteral("bin\\lang\\*.txt"), QStringLiteral("bin\\lang"));
    AddCopyCommand(&AScript, QStringLiteral("readme.txt"), QString());
}

QByteArray GenerateDescriptor(const QString &ASource, const QString &AOut)
{
    TScript script;
    BuildProductTemplate(script);
    // Has to follow BuildProductTemplate, which sets the name to Product.
    script.Name = QStringLiteral("Release 7");
    script.Description = QStringLiteral("Fixes");
    QDir().mkpath(AOut);
    TSrcDirInfo src;
    InitSrcDirInfo(src, ASource + u'/');
    QString text;
    QString error;
    TElement *failed = nullptr;
    const TScriptProcessingResult result = CreateUpdateScript(
        script, QStringLiteral("C:\\t\\product.stf"), src, AOut + u'/', QString(), text, error, failed);
    EXPECT_EQ(result, sprOK) << error.toStdString();
    return codepage::ToAnsi(text);
}

} // namespace testsupport
