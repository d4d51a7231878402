#pragma once

#include "ShellFolder.h"

#include <QPointer>
#include <QString>

// Links a shell control to another one both ways, as every SetShell...View/SetShellComboBox does: the control
// linked before lets go (when it still points back), and the new one takes this control's root and links
// back. ALink is the control's own field; ALinkOf and ASetLinkOf are the other control's getter and setter of
// its link to this kind of control.
template <class TSelf, class TOther>
void LinkShellControl(TSelf *ASelf, QPointer<TOther> &ALink, TOther *AOther,
                      TSelf *(TOther::*ALinkOf)() const, void (TOther::*ASetLinkOf)(TSelf *),
                      const TRoot &ARoot)
{
    if (AOther == ALink)
        return;
    TOther *old = ALink;
    ALink = AOther;
    if (old && (old->*ALinkOf)() == ASelf)
        (old->*ASetLinkOf)(nullptr);
    if (AOther) {
        QString ignored;
        AOther->SetRoot(ARoot, ignored);
        (AOther->*ASetLinkOf)(ASelf);
    }
}
