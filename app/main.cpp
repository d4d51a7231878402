#include "AppPaths.h"
#include "PrepareUpdateDlg/PrepareUpdateDlg.h"
#include "StrUtils.h"
#include "net/TlsSettings.h"

#include <QApplication>
#include <QFile>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZADovuDaruzavArorare"));
    // Units that draw pseudo-random numbers share one generator, seeded once from the clock.
    Randomize();
    // Servers whose certificates come from a CA of the vendor's own are trusted through an extra CA file
    // kept beside the trust anchor; the system roots stay trusted as well.
    const QString extraCa = AppFolder() + QString::fromLatin1(ExtraCaFileName);
    if (QFile::exists(extraCa))
        SetQXExtraCaFile(extraCa);

    TPrepareUpdateDlgForm form;
    form.show();
    return QApplication::exec();
}
