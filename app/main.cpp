#include "AppPaths.h"
#include "PrepareUpdateDlg/PrepareUpdateDlg.h"
#include "StrUtils.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZADovuDaruzavArorare"));
    // Units that draw pseudo-random numbers share one generator, seeded once from the clock.
    Randomize();
    UseAppFolderExtraCaFile();

    TPrepareUpdateDlgForm form;
    form.show();
    return QApplication::exec();
}
