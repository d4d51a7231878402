#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <bitset>
#include <memory>

// Version resources of Windows executables and libraries (VS_VERSIONINFO), read from the file itself by
// the PE reader in pe/ and walked here.

inline constexpr char SVersionFileNotExists[] = "The file %1 does not exist";
inline constexpr char SVersionNoInfo[] = "File contains no version information";
inline constexpr char SVersionIllegalLanguageIndex[] = "Illegal language index";
inline constexpr char SVersionNoValueSupplied[] = "No value was supplied";
inline constexpr char SVersionValueNotFound[] = "The value %1 was not found.";

// A language and code page pair of a string table or of the "Translation" value.
struct TLangIdRec
{
    quint16 LangId = 0;
    quint16 CodePage = 0;

    // LangId in the low half, CodePage in the high half.
    quint32 Pair() const { return quint32(LangId) | (quint32(CodePage) << 16); }
    bool operator==(const TLangIdRec &) const = default;
};

enum TFileFlag
{
    ffDebug,
    ffInfoInferred,
    ffPatched,
    ffPreRelease,
    ffPrivateBuild,
    ffSpecialBuild
};
using TFileFlags = std::bitset<6>;

// The 52-byte VS_FIXEDFILEINFO.
struct TVSFixedFileInfo
{
    quint32 dwSignature = 0;
    quint32 dwStrucVersion = 0;
    quint32 dwFileVersionMS = 0;
    quint32 dwFileVersionLS = 0;
    quint32 dwProductVersionMS = 0;
    quint32 dwProductVersionLS = 0;
    quint32 dwFileFlagsMask = 0;
    quint32 dwFileFlags = 0;
    quint32 dwFileOS = 0;
    quint32 dwFileType = 0;
    quint32 dwFileSubtype = 0;
    quint32 dwFileDateMS = 0;
    quint32 dwFileDateLS = 0;
};

class TJclFileVersionInfo
{
public:
    // Indexes of the standard string keys (GetIndexedKeyValue).
    enum TIndexedKey
    {
        Comments = 1,
        CompanyName,
        FileDescription,
        FileVersion,
        InternalName,
        LegalCopyright,
        LegalTradeMarks,
        OriginalFilename,
        ProductName,
        ProductVersion,
        SpecialBuild,
        PrivateBuild
    };

    // Reads and parses the version resource of a file. Null with the reason in ErrorDesc
    // (SVersionFileNotExists, SVersionNoInfo or the read error).
    static std::unique_ptr<TJclFileVersionInfo> Create(const QString &FileName, QString &ErrorDesc);
    // Parses a version block taken from elsewhere (copied).
    static std::unique_ptr<TJclFileVersionInfo> Attach(const char *VersionInfoData, qsizetype Size,
                                                       QString &ErrorDesc);
    // True when the file carries a version resource.
    static bool FileHasVersionInfo(const QString &FileName);

    // Value of a standard key (TIndexedKey) in the current string table; empty when absent.
    QString GetIndexedKeyValue(int Index) const;
    QString GetComments() const { return GetIndexedKeyValue(Comments); }
    QString GetCompanyName() const { return GetIndexedKeyValue(CompanyName); }
    QString GetFileDescription() const { return GetIndexedKeyValue(FileDescription); }
    QString GetFileVersion() const { return GetIndexedKeyValue(FileVersion); }
    QString GetInternalName() const { return GetIndexedKeyValue(InternalName); }
    QString GetLegalCopyright() const { return GetIndexedKeyValue(LegalCopyright); }
    QString GetLegalTradeMarks() const { return GetIndexedKeyValue(LegalTradeMarks); }
    QString GetOriginalFilename() const { return GetIndexedKeyValue(OriginalFilename); }
    QString GetProductName() const { return GetIndexedKeyValue(ProductName); }
    QString GetProductVersion() const { return GetIndexedKeyValue(ProductVersion); }
    QString GetSpecialBuild() const { return GetIndexedKeyValue(SpecialBuild); }
    QString GetPrivateBuild() const { return GetIndexedKeyValue(PrivateBuild); }

    // "a.b.c.d" of the fixed file and product versions; "a.b" of the product version.
    QString BinFileVersion() const;
    QString BinProductVersion() const;
    QString BinProductMajorMinorVersion() const;

    const TVSFixedFileInfo &FixedInfo() const { return FFixedInfo; }
    TFileFlags FileFlags() const { return FFileFlags; }
    quint32 FileOS() const { return FFixedInfo.dwFileOS; }
    quint32 FileType() const { return FFixedInfo.dwFileType; }
    quint32 FileSubType() const { return FFixedInfo.dwFileSubtype; }

    // Parts of the FileVersion and ProductVersion texts ("." or "," separated).
    QString FileVersionMajor() const;
    QString FileVersionMinor() const;
    QString FileVersionRelease() const;
    QString FileVersionBuild() const;
    QString ProductVersionMajor() const;
    QString ProductVersionMinor() const;
    QString ProductVersionRelease() const;
    QString ProductVersionBuild() const;

    // "Key=Value" strings of the current string table, in resource order.
    const QStringList &Items() const { return FItems; }
    // Any key of the current table; false with SVersionNoValueSupplied or SVersionValueNotFound.
    bool GetCustomFieldValue(const QString &FieldName, QString &Value, QString &ErrorDesc) const;

    int LanguageCount() const { return int(FLanguages.size()); }
    TLangIdRec Languages(int Index) const { return FLanguages.at(Index); }
    QString LanguageIds(int Index) const { return VersionLanguageId(FLanguages.at(Index)); }
    QString LanguageNames(int Index) const { return VersionLanguageName(FLanguages.at(Index).LangId); }
    int LanguageIndex() const { return FLanguageIndex; }
    // False with SVersionIllegalLanguageIndex outside 0 .. LanguageCount - 1.
    bool SetLanguageIndex(int Index, QString &ErrorDesc);

    int TranslationCount() const { return int(FTranslations.size()); }
    TLangIdRec Translations(int Index) const { return FTranslations.at(Index); }

    // "%.4X%.4X" of LangId and CodePage.
    static QString VersionLanguageId(const TLangIdRec &LangIdRec);
    // English display name of a Windows language ID (at most 260 characters).
    static QString VersionLanguageName(quint16 LangId);
    bool TranslationMatchesLanguages(bool Exact = true) const;

    // Copy of the whole version block.
    const QByteArray &Buffer() const { return FBuffer; }

private:
    TJclFileVersionInfo() = default;
    bool Parse(QByteArray Buffer);
    void FillItems();
    QString VersionPart(const QString &Text, int Part) const;

    QByteArray FBuffer;
    TVSFixedFileInfo FFixedInfo;
    TFileFlags FFileFlags;
    // Every string of every table with the index of its table.
    QList<QPair<QString, int>> FItemList;
    QStringList FItems;
    QList<TLangIdRec> FLanguages;
    int FLanguageIndex = 0;
    QList<TLangIdRec> FTranslations;
};

// This program's own file version ("a.b.c.d" of the project version), "N/A" when it is not known.
QString GetAppFileVersion();
