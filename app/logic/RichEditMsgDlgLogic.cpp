/*
 * Grows a dialog's client area by what its rich edit lacks of the wanted size, each direction on
 * its own.
 */
#include "RichEditMsgDlgLogic.h"

#include <algorithm>

QSize TRichEditMsgDlgLogic::AdjustedClientSize(QSize AClient, QSize ARichEdit, QSize ARequested,
                                               QSize AWorkArea)
{
    // A requested width of 400 wants 408, but a work area 480 wide caps it at 360.
    const int wantedWidth = std::min(ARequested.width() + 8, AWorkArea.width() * 3 / 4);
    const int wantedHeight = std::min(ARequested.height() + 8, AWorkArea.height() * 3 / 4);
    QSize client = AClient;
    if (ARichEdit.width() < wantedWidth)
        client.rwidth() += wantedWidth - ARichEdit.width();
    if (ARichEdit.height() < wantedHeight)
        client.rheight() += wantedHeight - ARichEdit.height();
    return client;
}
