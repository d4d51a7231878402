#pragma once

#include "script/Elements.h"

#include <QString>

// The template file ("*.stf"): a line-oriented text, written by TScript::EncodeToString and read by
// TScript::InitFromString. On disk it is UTF-8 with a byte-order mark, lines end in CR LF and one level
// of indentation is two blanks.

inline constexpr char STemplateFileHeader[] = "QX Auto Setup Template File #1.00";
inline constexpr char STemplateIndent[] = "  ";
inline constexpr char STemplateLineBreak[] = "\r\n";

// The reader refuses deeper trees (every walk over a template is recursive), so the writer and the
// Inno Setup import refuse to make them.
inline constexpr int kMaxTemplateNesting = 1000;
inline constexpr char STemplateTooDeep[] = "Blocks are nested more than 1000 levels deep";

inline constexpr char STemplateCantRead[] = "Can't read template file ";
inline constexpr char STemplateInvalid[] = "Invalid template file ";
inline constexpr char STemplateCantWrite[] = "Can't write template file ";

// The nesting depth of the deepest element below Root (a top-level element has depth 1; 0 without
// elements). Walks without recursion, so any tree can be measured.
int TemplateNestingDepth(const TElements &Root);

// The largest template file (and Inno Setup script) that is read: far above any real one, and small enough
// that a wrong file named by mistake cannot exhaust the memory.
inline constexpr int64_t kMaxTemplateFileSize = 32 * 1024 * 1024;

// The text of a template file or an Inno Setup script (encoding from its byte-order mark, the ANSI code page
// without one), through OpenFileForReading with kMaxTemplateFileSize: never waiting on a FIFO, a file too
// large refused before it is read, a link followed only with AFollowLink. On failure AMissing tells a file
// that does not exist from one refused, and ErrorDesc says why.
bool LoadTemplateText(const QString &FileName, bool AFollowLink, QString &Text, bool &AMissing,
                      QString &ErrorDesc);
// Reads a template file (LoadTemplateText). On failure the template is empty and ErrorDesc names the file.
bool LoadTemplateFile(const QString &FileName, TScript &Script, QString &ErrorDesc);
// The bytes of a template file as the editor saves it: UTF-8 with its byte-order mark, two blanks per
// level, CR LF.
QByteArray TemplateFileBytes(const TScript &Script);
// Writes the template as the editor saves it. The file is replaced only when the whole text was written.
// A template nested deeper than the reader takes is refused (the old file stays).
bool SaveTemplateFile(const QString &FileName, const TScript &Script, QString &ErrorDesc);
