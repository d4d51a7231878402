#pragma once

// The copy command's part of a generation run: its source files, their payloads, comment lines, the
// automatic creation of target folders, the per-file IF of its update mode and one COPY block per file;
// and the source-path probe behind its SP flag.

#include "script/CopyGeneratorPayloads.h"
#include "script/DescriptorText.h"
#include "script/Elements.h"

#include <QString>

struct TGenerationRun;

inline constexpr char SCopyIgnored[] = "Ignored";
inline constexpr char SCopySourceNotFound[] = "Source file not found";
inline constexpr char SCopyMultipleSources[] = "TargetFileName specified, but multiple source files found";
inline constexpr char SCopyCantCreateFolder[] = "Can't Create folder \"";
inline constexpr char SCopyNoVersionInfo[] = " has no version information";

// Payloads are stored as they are when their extension is one of these, or when they are this small.
inline constexpr qint64 kPlainPayloadMaxSize = 512;
bool IsStoredPlain(const QString &FileName, qint64 Size);

// `TCmdCopyFile.AddContentToUpdateScript` at content level Level.
TScriptProcessingResult AddCopyFileContent(TCmdCopyFile *Cmd, TGenerationRun &Run, const TSrcDirInfo &SrcDir,
                                           const QString &Level, TDescriptorText &UpdateScript,
                                           QString &ErrorDesc);

// `TCmdCopyFile.InitSrcDirSubst`: with SP set, finds where the probe file really lies in the source
// folder and sets the relative-path rewrite. True when it set (or cleared) a rewrite.
bool CopyFileInitSrcDirSubst(TCmdCopyFile *Cmd, TSrcDirInfo &SrcDir);
