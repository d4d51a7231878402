#pragma once

#include <QSize>

// The sizing rule of the rich-text message dialog.
class TRichEditMsgDlgLogic
{
public:
    // The client size that shows ARequested (the size the text asks for) in the rich edit, which now
    // measures ARichEdit inside a client area of AClient: each direction grows by what the rich edit lacks
    // of the requested size + 8, capped at three quarters of the work area; the dialog never shrinks.
    static QSize AdjustedClientSize(QSize AClient, QSize ARichEdit, QSize ARequested, QSize AWorkArea);
};
