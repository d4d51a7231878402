#pragma once

// The update descriptor generator: applies a template to a folder of new product files, writes the
// update script (IF structure, notes, folder creations, COPY blocks) and the descriptor around it, and,
// given an output folder, stores every referenced file there as a payload.

#include "script/DescriptorText.h"
#include "script/Elements.h"

#include <QString>
#include <QStringList>

class TPayloadStore;

inline constexpr char SGenEmptyScript[] = "Empty update script";
inline constexpr char SGenCantCreateOutput[] = "Can't create output directory";
inline constexpr char SGenOutputNotEmpty[] = "Output directory is not empty";
inline constexpr char SGenNotImplemented[] = "Not implemented";
inline constexpr char SGenDisabled[] = "Disabled";
inline constexpr char SGenUnknownBinding[] = "Unknown conditions binding ";
inline constexpr char SGenArchiveCommentPrefix[] = "Created by QX VareVodeved Orareru ";

// State of one generation walk, shared by every element it reaches.
struct TGenerationRun
{
    enum TWalk
    {
        gwCheck,  // no output folder: nothing is stored
        gwPlan,   // names are taken and payload jobs queued; sizes and hashes are not known yet
        gwReplay, // the jobs have run: each payload step takes its job's result, in order
    };

    TWalk Walk = gwCheck;
    // Dotted folders for which an automatic folder creation wrote a CREATEDIR on the current path
    // through the tree (looked up ignoring ASCII case).
    QStringList CreatedDirs;
    TPayloadStore *Store = nullptr;
    int NextJob = 0;
};

// Where the time of a run went, in seconds: the walk that plans the payloads, the payload jobs, and the
// walk that writes the text with their results (the check walk counts as a planning walk).
struct TGenerationTimes
{
    double PlanWalk = 0;
    double Payloads = 0;
    double ReplayWalk = 0;
};

// The whole run of `TScript.CreateUpdateScript`. Threads: threads that store payloads (0: one per core,
// 1: the calling thread alone); the output is the same for every value. Times, when given, receives
// where the time went. UpdateScript receives the descriptor as the single-byte text it is saved as
// wherever the code page writes it exactly (see TDescriptorText).
TScriptProcessingResult CreateUpdateScript(TScript &Script, const QString &ATemplateFileName,
                                           const TSrcDirInfo &ASrcDir, const QString &ADstDir,
                                           const QString &ALevel, TDescriptorText &UpdateScript,
                                           QString &ErrorDesc, TElement *&ErrorInElement, int Threads = 0,
                                           TGenerationTimes *Times = nullptr);
// The same with the descriptor as UTF-16 text.
TScriptProcessingResult CreateUpdateScript(TScript &Script, const QString &ATemplateFileName,
                                           const TSrcDirInfo &ASrcDir, const QString &ADstDir,
                                           const QString &ALevel, QString &UpdateScript, QString &ErrorDesc,
                                           TElement *&ErrorInElement, int Threads = 0,
                                           TGenerationTimes *Times = nullptr);

// The per-element driver (`AddToUpdateScript`): appends the element's lines to UpdateScript.
TScriptProcessingResult GenerateElement(TElement *Element, TGenerationRun &Run, TSrcDirInfo SrcDir,
                                        const QString &Level, TDescriptorText &UpdateScript,
                                        QString &ErrorDesc, TElement *&ErrorInElement);

// Display helpers shared with the copy command: one entry of `ProcessingOutput`.
void AddDisplayEntry(TElement *Element, const QString &Entry);
// A path or expression for the display text: every "\" doubled.
QString DisplayText(const QString &Text);
// "\b1" + keyword + "\b0".
QString BoldKeyword(const QString &Keyword);
