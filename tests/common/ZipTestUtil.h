#pragma once

#include "zip/ZIP64.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <random>

// Helpers of the zip tests: deterministic data, archives written to files, and the outside tools that
// judge them (7z, unzip, Python zipfile, zipdetails).
namespace ziptest {

// Bytes that compress somewhat, like real payloads: words from a small vocabulary mixed with noise.
inline QByteArray SampleData(int size, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    static const char *words[] = {"update ", "payload ", "Quexaly ", "descriptor ", "\r\n", "0x1F ", "zip "};
    QByteArray out;
    out.reserve(size + 16);
    while (out.size() < size) {
        if (rng() % 4 == 0)
            out.append(char(rng() & 0xFF));
        else
            out.append(words[rng() % 7]);
    }
    out.truncate(size);
    return out;
}

struct ToolResult
{
    int exitCode = -1;
    QByteArray out;
};

inline ToolResult RunTool(const QString &program, const QStringList &args, const QByteArray &stdinData = {})
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return {};
    if (!stdinData.isEmpty())
        p.write(stdinData);
    p.closeWriteChannel();
    p.waitForFinished(300000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// Python's zipfile view of an archive: testzip result, comment, and per entry its header fields and
// whether its data equals the given file.
inline QJsonObject PyZipInfo(const QString &zipPath, const QString &password = {})
{
    static const char *script = R"PY(
import json, sys, zipfile, binascii
path, pwd = sys.argv[1], sys.argv[2]
res = {}
with zipfile.ZipFile(path) as z:
    if pwd:
        z.setpassword(pwd.encode('cp1250'))
    res['testzip'] = z.testzip()
    res['comment'] = z.comment.decode('latin-1')
    ents = []
    for i in z.infolist():
        data = z.read(i)
        ents.append({'name': i.filename, 'method': i.compress_type, 'size': i.file_size,
                     'csize': i.compress_size, 'flags': i.flag_bits, 'create': i.create_version,
                     'extract': i.extract_version, 'crc': i.CRC, 'extra': binascii.hexlify(i.extra).decode(),
                     'offset': i.header_offset, 'attr': i.external_attr,
                     'data_hex_head': binascii.hexlify(data[:16]).decode(), 'len': len(data),
                     'crc_data': binascii.crc32(data) & 0xffffffff})
    res['entries'] = ents
print(json.dumps(res))
)PY";
    const ToolResult r = RunTool("/usr/bin/python3", {"-c", script, zipPath, password});
    if (r.exitCode != 0)
        return QJsonObject{{"error", QString::fromUtf8(r.out)}};
    return QJsonDocument::fromJson(r.out).object();
}

struct ArchiveOptions
{
    TZipEncAlgorithm encAlg = zeaNone;
    QString password;
    bool z64Always = false;
    int level = 9;
    bool noCompression = false;
    QString comment;
};

// Writes one archive with the given entries (name, data) to path; returns the writer's last error code.
inline TErrorCode WriteArchive(const QString &path, const QList<QPair<QString, QByteArray>> &entries,
                               const ArchiveOptions &o = {}, bool *ok = nullptr)
{
    QFile f(path);
    TErrorCode ec;
    if (!f.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        ec.Set(-1, -1);
        return ec;
    }
    TCompressZip64 zip(&f);
    zip.EncAlg = o.encAlg;
    zip.Password = o.password;
    zip.Z64ModeAlways = o.z64Always;
    zip.SetCompressionLevel(o.level);
    zip.SetComment(o.comment);
    bool good = true;
    for (const auto &e : entries) {
        QByteArray data = e.second;
        QBuffer in(&data);
        in.open(QIODevice::ReadOnly);
        good = zip.AddStreamUnicode(&in, e.first, o.noCompression, 0x20, 0x5A2B6A5B, 0, ec) && good;
    }
    good = good && zip.SaveCentralDir(ec);
    for (int i = 0; good && i < zip.FilesCount(); ++i)
        good = zip.TestFileByNo(i, nullptr, ec);
    if (ok)
        *ok = good;
    return ec;
}

} // namespace ziptest
