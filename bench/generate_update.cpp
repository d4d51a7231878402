// Generates an update from a whole product tree, for bench/generator.sh: one copy command per source
// folder (mask "*.*", target the same folder), payloads stored in the output folder, the descriptor
// printed to standard output, the time of each phase to standard error.
// Usage: bench_generate_update <source folder> <empty output folder> [threads]

#include "CodePage.h"
#include "script/Generator.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s <source folder> <empty output folder> [threads]\n", argv[0]);
        return 2;
    }
    const QString source = QDir(args[1]).absolutePath();
    const int threads = args.size() > 3 ? args[3].toInt() : 0;

    TScript script;
    script.Name = QStringLiteral("Bench");
    script.SetNewID();
    QStringList folders{QString()};
    QDirIterator it(source, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << QDir(source).relativeFilePath(it.next());
    folders.sort();
    for (QString folder : folders) {
        folder.replace(u'/', u'\\');
        auto copy = std::make_unique<TCmdCopyFile>(&script);
        copy->SourceFullName = folder.isEmpty() ? QStringLiteral("*.*") : folder + QStringLiteral("\\*.*");
        copy->TargetPath = folder;
        script.Add(std::move(copy));
    }

    TSrcDirInfo srcDir;
    InitSrcDirInfo(srcDir, source);
    TDescriptorText text;
    QString error;
    TElement *errorIn = nullptr;
    TGenerationTimes times;
    const TScriptProcessingResult result =
        CreateUpdateScript(script, QStringLiteral("bench.stf"), srcDir, args[2], QString(), text, error,
                           errorIn, threads, &times);
    if (result != sprOK) {
        std::fprintf(stderr, "generation failed (%d): %s\n", int(result), qPrintable(error));
        return 1;
    }
    std::fprintf(stderr, "walks %.3f s (plan %.3f s, replay %.3f s), payloads %.3f s\n",
                 times.PlanWalk + times.ReplayWalk, times.PlanWalk, times.ReplayWalk, times.Payloads);
    // In UTF-8; the single-byte text a piece at a time, so that it is never held twice.
    const auto write = [](const QByteArray &bytes) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    };
    QByteArray bytes;
    if (text.IsAnsi() && text.TakeAnsi(bytes)) {
        constexpr qsizetype piece = 1 << 16;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            write(codepage::FromAnsi(bytes.mid(at, piece)).toUtf8());
    } else {
        write(text.TakeText().toUtf8());
    }
    return 0;
}
