#pragma once

class QWidget;

// Puts a dialog in the middle of the screen it is on (its work area), as the dialogs placed "centred on
// the screen" are shown.
void CenterOnScreen(QWidget &ADialog);
// Puts a dialog in the middle of its parent window, or of the screen without one.
void CenterOnOwner(QWidget &ADialog);
