#pragma once

#include "AppPaths.h"
#include "PrepareUpdateDlg.h"
#include "ScriptedPrompt.h"
#include "SettingsFileLogic.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace testsupport {

// The wizard's main form for a test: it reads and writes its own files (last settings, recent files) in a
// configuration folder of the test's own, every message box and dialog goes through the scripted prompt,
// and it is made on first use and shown offscreen.
class TMainFormFixture : public ::testing::Test
{
protected:
    TMainFormFixture() { SetAppFolderOverride(Config.path()); }
    ~TMainFormFixture() override
    {
        FForm.reset();
        SetAppFolderOverride(QString());
    }

    TPrepareUpdateDlgForm &Form()
    {
        if (!FForm) {
            FForm = std::make_unique<TPrepareUpdateDlgForm>();
            FForm->show();
            QApplication::processEvents();
        }
        return *FForm;
    }

    // A file in the test's configuration folder.
    QString ConfigFile(const QString &AName) const { return QDir(Config.path()).filePath(AName); }

    // Makes APage current as if the operator had come there by the way in AWayIn, with every page up to it
    // reached; nothing of the pages' own work runs.
    void OpenPage(int APage, int AWayIn = wpTemplate)
    {
        Form().SetMinAllowedPage(AWayIn);
        Form().State().ValidToPage = std::max(Form().State().ValidToPage, APage);
        Form().SelectPage(APage, false, false);
        QApplication::processEvents();
    }

    // A double click on "Next >": the second click comes as soon as the step of the first one lets the events
    // run (its wait dialog, download or connection). Gives the page that was current at the second click.
    int DoubleClickNext()
    {
        int pageAtSecondClick = -1;
        QPushButton *next = Form().btNext;
        QTimer::singleShot(0, next, [&] {
            pageAtSecondClick = Form().CurrentPage();
            QTest::mouseClick(next, Qt::LeftButton);
        });
        QTest::mouseClick(next, Qt::LeftButton);
        QApplication::processEvents();
        return pageAtSecondClick;
    }

    static void WriteSettingsFile(const QString &AFileName, const TSettings &ASettings)
    {
        QStringList lines;
        QString error;
        ASSERT_TRUE(SaveSettingsToFile(ASettings, AFileName, lines, error)) << error.toStdString();
    }

    QTemporaryDir Config;
    TScriptedPrompt Prompt;

private:
    std::unique_ptr<TPrepareUpdateDlgForm> FForm;
};

} // namespace testsupport
