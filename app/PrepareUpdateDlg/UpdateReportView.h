#pragma once

#include <QString>

class QTextEdit;
class TUpdateDescriptor;

// The detail view of a published update: its status line in the status colour (RGB), an empty line, then
// the descriptor's report. The memo is emptied first and shown from the top.
void WriteUpdateReport(QTextEdit *AMemo, const QString &AStatus, quint32 AStatusColor,
                       TUpdateDescriptor *ADescriptor);
