// One of several programs that seal proxy passwords at the same moment, for the test of the per-user key
// file: it waits for a line on its standard input (the start signal the test gives all of them), seals
// COUNT passwords named PREFIX-1 ... PREFIX-COUNT and prints "password<TAB>sealed text" per line.
// Usage: settings_key_race CONFIG_FOLDER MACHINE_ID_FILE COUNT PREFIX
#include "AppPaths.h"
#include "SettingsPasswords.h"
#include "registry/MachineId.h"
#include "registry/RegistryStore.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    SetAppFolderOverride(QString::fromLocal8Bit(argv[1]));
    SetMachineIdFiles({QString::fromLocal8Bit(argv[2])});
    regstore::ResetStore();
    const int count = std::atoi(argv[3]);
    const QString prefix = QString::fromLocal8Bit(argv[4]);
    std::string start;
    std::getline(std::cin, start);
    for (int i = 1; i <= count; ++i) {
        const QString password = prefix + QLatin1Char('-') + QString::number(i);
        QString text;
        QString error;
        if (!TryProtectPassword(password, text, error)) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        std::printf("%s\t%s\n", password.toUtf8().constData(), text.toUtf8().constData());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
