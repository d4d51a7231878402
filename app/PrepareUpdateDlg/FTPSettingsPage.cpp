/*
 * Edits the wizard's FTP server settings and, when the page is left, proves them by connecting and
 * listing the server's folders. Input() copies the widgets into a plain struct that the page logic
 * compares, checks and converts; ShowFTPSettings goes the other way, from settings to widgets.
 * LeavePage stores checked settings in State, frees the old client and lets InitFtpFiles create a
 * new one, which fills the tree of the folder page. The order matters, because a client takes its
 * settings when it is created and is then shared through State.
 */
#include "FTPSettingsPage.h"

#include "FTPFolderPage.h"
#include "FtpTreeView.h"
#include "ProgressDlgEx.h"
#include "Prompt.h"
#include "QXServerPage.h"
#include "WizardState.h"
#include "dialogs/DialogUtils.h"
#include "pages/QXServerPageLogic.h"
#include "update/UpdateConfig.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A caption above its edit in a grid cell pair.
QLabel *AddRow(QGridLayout *ALayout, QWidget *AParent, const QString &ACaption, QWidget *AControl, int ARow,
               int AColumn, int AColumnSpan = 1)
{
    // The label takes row ARow and the control ARow + 1, so callers count in steps of two: pairs
    // at 0, 2 and 4 fill rows 0 to 5, and row 6 is the first free one for the stretch.
    auto *label = new QLabel(ACaption, AParent);
    label->setBuddy(AControl);
    ALayout->addWidget(label, ARow, AColumn, 1, AColumnSpan);
    ALayout->addWidget(AControl, ARow + 1, AColumn, 1, AColumnSpan);
    return label;
}

QLineEdit *NewEdit(QWidget *AParent, const char *AName)
{
    auto *edit = new QLineEdit(AParent);
    edit->setObjectName(QString::fromLatin1(AName));
    return edit;
}

// The order of AItems carries meaning: the page stores the index of the chosen entry as the
// setting and compares it with the ftpct and ftphtat constants.
QComboBox *NewList(QWidget *AParent, const char *AName, const QStringList &AItems)
{
    auto *list = new QComboBox(AParent);
    list->setObjectName(QString::fromLatin1(AName));
    list->addItems(AItems);
    // Adding items to an empty combo box selects the first one. Going back to -1 keeps a fresh
    // page from showing a choice nobody made.
    list->setCurrentIndex(-1);
    return list;
}

// Takes the combo box index as well as a stored connection type, since both use the same
// numbering.
bool IsSocks(int AType)
{
    return AType == ftpctSocks4Passive || AType == ftpctSocks4APassive || AType == ftpctSocks5Passive;
}

} // namespace

// Creates the controls, lays them out, connects the signals and last sets the state for no
// selection. The connections come after the lists are filled, so building the page does not run
// the change handlers half way.
TFTPSettingsPage::TFTPSettingsPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpFTPSettings, AServices, AParent), FLogic(AServices.State())
{
    edFtpServer = NewEdit(this, "edFtpServer");
    edFtpPort = NewEdit(this, "edFtpPort");
    edFtpUser = NewEdit(this, "edFtpUser");
    edFtpPass = NewEdit(this, "edFtpPass");
    MakePasswordEdit(edFtpPass);
    edFtpAccount = NewEdit(this, "edFtpAccount");
    edFtpPath = NewEdit(this, "edFtpPath");
    // An entry's position is the value saved as ConnectionType. A new entry put in the middle
    // would shift the meaning of settings already stored.
    cbFtpConnectionType =
        NewList(this, "cbFtpConnectionType",
                {QStringLiteral("Direct - Active"), QStringLiteral("Direct - Passive"),
                 QStringLiteral("Proxy - Active"), QStringLiteral("Proxy - Passive"),
                 QStringLiteral("Socks 4 -  Passive"), QStringLiteral("Socks 4A -  Passive"),
                 QStringLiteral("Socks 5 -  Passive"), QStringLiteral("Http Proxy - Passive")});
    cbFtpSSLType = NewList(
        this, "cbFtpSSLType",
        {QStringLiteral("None"), QStringLiteral("TLS"), QStringLiteral("SSL"), QStringLiteral("Implicit")});
    btFTPSettingsInitFromQX =
        MakeButton(QStringLiteral("btFTPSettingsInitFromQX"), QStringLiteral("Init from QX server"));

    NotebookFtpProxy = new QStackedWidget(this);
    NotebookFtpProxy->setObjectName(QStringLiteral("NotebookFtpProxy"));
    auto *pageNone = new QWidget(NotebookFtpProxy);
    pageNone->setObjectName(QStringLiteral("None"));
    auto *pageProxy = new QWidget(NotebookFtpProxy);
    pageProxy->setObjectName(QStringLiteral("Proxy"));
    auto *pageSocks = new QWidget(NotebookFtpProxy);
    pageSocks->setObjectName(QStringLiteral("Socks"));
    auto *pageHttp = new QWidget(NotebookFtpProxy);
    pageHttp->setObjectName(QStringLiteral("HttpProxy"));
    // The order of adding gives the stack indexes, which have to agree with ppNone, ppProxy,
    // ppSocks and ppHttpProxy, as the pages are switched by these constants.
    for (QWidget *page : {pageNone, pageProxy, pageSocks, pageHttp})
        NotebookFtpProxy->addWidget(page);

    const int portWidth = Services.ScaleNumber(80);
    // Controls of a connection kind have their stack page as parent, not the wizard page.
    // ShowFTPSettings clears the edits below the stack and cbFtpConnectionTypeChange unframes the
    // inputs of the current page, and both find them through this parentage.
    edFtpProxyServer = NewEdit(pageProxy, "edFtpProxyServer");
    edFtpProxyPort = NewEdit(pageProxy, "edFtpProxyPort");
    auto *proxyLayout = new QGridLayout(pageProxy);
    proxyLayout->setContentsMargins(0, 0, 0, 0);
    AddRow(proxyLayout, pageProxy, QStringLiteral("Proxy server"), edFtpProxyServer, 0, 0);
    AddRow(proxyLayout, pageProxy, QStringLiteral("Port"), edFtpProxyPort, 0, 1);
    proxyLayout->setColumnStretch(0, 1);
    proxyLayout->setRowStretch(2, 1);

    edFtpSocksServer = NewEdit(pageSocks, "edFtpSocksServer");
    edFtpSocksPort = NewEdit(pageSocks, "edFtpSocksPort");
    edFtpSocksUser = NewEdit(pageSocks, "edFtpSocksUser");
    edFtpSocksPass = NewEdit(pageSocks, "edFtpSocksPass");
    MakePasswordEdit(edFtpSocksPass);
    auto *socksLayout = new QGridLayout(pageSocks);
    socksLayout->setContentsMargins(0, 0, 0, 0);
    AddRow(socksLayout, pageSocks, QStringLiteral("Socks server"), edFtpSocksServer, 0, 0);
    AddRow(socksLayout, pageSocks, QStringLiteral("Port"), edFtpSocksPort, 0, 1);
    AddRow(socksLayout, pageSocks, QStringLiteral("Socks user ID"), edFtpSocksUser, 2, 0);
    // This label is kept because it is hidden together with its edit for the Socks types that take
    // no password.
    lbFtpSocksPass = AddRow(socksLayout, pageSocks, QStringLiteral("Password"), edFtpSocksPass, 4, 0);
    socksLayout->setColumnStretch(0, 1);
    socksLayout->setRowStretch(6, 1);

    edFtpHttpProxyServer = NewEdit(pageHttp, "edFtpHttpProxyServer");
    edFtpHttpProxyPort = NewEdit(pageHttp, "edFtpHttpProxyPort");
    cbFtpHttpAuthType = NewList(pageHttp, "cbFtpHttpAuthType",
                                {QStringLiteral("Detect"), QStringLiteral("None"), QStringLiteral("Basic"),
                                 QStringLiteral("Digest"), QStringLiteral("Ntlm")});
    edFtpHttpProxyUser = NewEdit(pageHttp, "edFtpHttpProxyUser");
    edFtpHttpProxyPass = NewEdit(pageHttp, "edFtpHttpProxyPass");
    MakePasswordEdit(edFtpHttpProxyPass);
    auto *httpLayout = new QGridLayout(pageHttp);
    httpLayout->setContentsMargins(0, 0, 0, 0);
    AddRow(httpLayout, pageHttp, QStringLiteral("HTTP proxy server"), edFtpHttpProxyServer, 0, 0);
    AddRow(httpLayout, pageHttp, QStringLiteral("Port"), edFtpHttpProxyPort, 0, 1);
    AddRow(httpLayout, pageHttp, QStringLiteral("HTTP auth type"), cbFtpHttpAuthType, 2, 0);
    // Both credential labels are kept so that cbFtpHttpAuthTypeChange can hide them along with
    // their edits.
    lbFtpHttpProxyUser =
        AddRow(httpLayout, pageHttp, QStringLiteral("HTTP proxy user name"), edFtpHttpProxyUser, 4, 0);
    lbFtpHttpProxyPass = AddRow(httpLayout, pageHttp, QStringLiteral("Password"), edFtpHttpProxyPass, 6, 0);
    httpLayout->setColumnStretch(0, 1);
    httpLayout->setRowStretch(8, 1);
    for (QLineEdit *port : {edFtpPort, edFtpProxyPort, edFtpSocksPort, edFtpHttpProxyPort})
        port->setMaximumWidth(portWidth);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    AddRow(grid, this, QStringLiteral("FTP server"), edFtpServer, 0, 0);
    AddRow(grid, this, QStringLiteral("Port"), edFtpPort, 0, 1);
    AddRow(grid, this, QStringLiteral("FTP user name"), edFtpUser, 2, 0);
    AddRow(grid, this, QStringLiteral("Password"), edFtpPass, 4, 0);
    QLabel *accountLabel = AddRow(grid, this, QStringLiteral("FTP account"), edFtpAccount, 6, 0);
    // Only the caption gets the colour of disabled text. The account edit itself stays enabled,
    // and its text is read by Input() like the others.
    QPalette grey = accountLabel->palette();
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
    accountLabel->setPalette(grey);
    AddRow(grid, this, QStringLiteral("FTP updates path"), edFtpPath, 8, 0);
    grid->setColumnStretch(0, 1);

    auto *connection = new QGridLayout;
    connection->setContentsMargins(0, 0, 0, 0);
    AddRow(connection, this, QStringLiteral("Connection type"), cbFtpConnectionType, 0, 0);
    AddRow(connection, this, QStringLiteral("SSL type"), cbFtpSSLType, 0, 1);
    connection->addWidget(NotebookFtpProxy, 2, 0, 1, 2);
    connection->setColumnStretch(0, 1);
    connection->setRowStretch(2, 1);

    auto *columns = new QHBoxLayout;
    columns->addLayout(grid, 1);
    columns->addSpacing(Services.ScaleNumber(24));
    columns->addLayout(connection, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(columns);
    auto *tools = new QHBoxLayout;
    tools->addWidget(btFTPSettingsInitFromQX);
    tools->addStretch(1);
    layout->addSpacing(Services.ScaleNumber(12));
    layout->addLayout(tools);
    layout->addStretch(1);

    // The search goes through all levels, so the edits on the stack pages are connected too. It
    // sees only what exists now: an edit created after this loop would neither lose its error
    // frame nor refresh the step panel when changed.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { FtpSettingsChange(edit); });
    connect(cbFtpConnectionType, &QComboBox::currentIndexChanged, this,
            &TFTPSettingsPage::cbFtpConnectionTypeChange);
    connect(cbFtpHttpAuthType, &QComboBox::currentIndexChanged, this,
            &TFTPSettingsPage::cbFtpHttpAuthTypeChange);
    connect(cbFtpSSLType, &QComboBox::currentIndexChanged, this, [this] { FtpSettingsChange(cbFtpSSLType); });
    ConnectCommand(btFTPSettingsInitFromQX, [this] { btFTPSettingsInitFromQXClick(); });

    // The layout for no selection.
    cbFtpConnectionTypeChange();
    // With no selection the index is -1, which is not ftphtatNone, so the user name and password
    // start out visible on the HTTP page.
    cbFtpHttpAuthTypeChange();
}

// Takes a snapshot of every input, including those on stack pages not shown at the moment. Which
// proxy fields count is decided by the page logic from ConnectionType. The three index fields are
// -1 where nothing is selected.
TFTPSettingsPageInput TFTPSettingsPage::Input() const
{
    TFTPSettingsPageInput input;
    input.Server = edFtpServer->text();
    input.Port = edFtpPort->text();
    input.User = edFtpUser->text();
    input.Password = edFtpPass->text();
    input.Account = edFtpAccount->text();
    input.UpdatesPath = edFtpPath->text();
    input.ConnectionType = cbFtpConnectionType->currentIndex();
    input.SSLType = cbFtpSSLType->currentIndex();
    input.ProxyServer = edFtpProxyServer->text();
    input.ProxyPort = edFtpProxyPort->text();
    input.SocksServer = edFtpSocksServer->text();
    input.SocksPort = edFtpSocksPort->text();
    input.SocksUser = edFtpSocksUser->text();
    input.SocksPassword = edFtpSocksPass->text();
    input.HttpProxyServer = edFtpHttpProxyServer->text();
    input.HttpProxyPort = edFtpHttpProxyPort->text();
    input.HttpAuthType = cbFtpHttpAuthType->currentIndex();
    input.HttpProxyUser = edFtpHttpProxyUser->text();
    input.HttpProxyPassword = edFtpHttpProxyPass->text();
    return input;
}

// Turns the control named by the page logic into its widget, so that the logic needs no widgets of
// its own. None gives null, which LeavePage hands on to FrameInvalidValue.
QWidget *TFTPSettingsPage::ControlOf(TFTPSettingsControl AControl) const
{
    switch (AControl) {
    case TFTPSettingsControl::edFtpServer:
        return edFtpServer;
    case TFTPSettingsControl::edFtpPort:
        return edFtpPort;
    case TFTPSettingsControl::edFtpUser:
        return edFtpUser;
    case TFTPSettingsControl::edFtpPass:
        return edFtpPass;
    case TFTPSettingsControl::cbFtpConnectionType:
        return cbFtpConnectionType;
    case TFTPSettingsControl::cbFtpSSLType:
        return cbFtpSSLType;
    case TFTPSettingsControl::edFtpProxyServer:
        return edFtpProxyServer;
    case TFTPSettingsControl::edFtpProxyPort:
        return edFtpProxyPort;
    case TFTPSettingsControl::edFtpSocksServer:
        return edFtpSocksServer;
    case TFTPSettingsControl::edFtpSocksPort:
        return edFtpSocksPort;
    case TFTPSettingsControl::edFtpSocksUser:
        return edFtpSocksUser;
    case TFTPSettingsControl::edFtpHttpProxyServer:
        return edFtpHttpProxyServer;
    case TFTPSettingsControl::edFtpHttpProxyPort:
        return edFtpHttpProxyPort;
    case TFTPSettingsControl::cbFtpHttpAuthType:
        return cbFtpHttpAuthType;
    case TFTPSettingsControl::edFtpHttpProxyUser:
        return edFtpHttpProxyUser;
    case TFTPSettingsControl::None:
        break;
    }
    return nullptr;
}

bool TFTPSettingsPage::InputDiffersFromSettings() const
{
    return FLogic.InputDiffersFromSettings(Input());
}

// Input is read into a local copy first, so a refused value leaves State as it was. Once it is
// accepted the settings stay stored even if the connection then fails; the user remains on the
// page and can change them and try again.
TLeaveResult TFTPSettingsPage::LeavePage(QString &ErrorDesc)
{
    TFTPServerSettings settings;
    ClearFTPServerSettings(settings);
    TFTPSettingsControl control = TFTPSettingsControl::None;
    if (!TFTPSettingsPageLogic::ReadFTPSettings(Input(), settings, control, ErrorDesc)) {
        Services.FrameInvalidValue(ControlOf(control));
        return TLeaveResult::Stay;
    }
    // Later pages were reached with the former settings, so they no longer count as valid. A
    // ValidToPage at or before this page is left alone, since lowering is the only change wanted
    // here.
    if (State.ValidToPage > wpFTPSettings) {
        State.ValidToPage = wpFTPSettings;
        Services.RefreshStepPanel(true);
    }
    State.Settings.FTPServer = settings;
    // The next connection is made with the new settings.
    State.FreeFTPClient();
    if (!InitFtpFiles(ErrorDesc))
        return TLeaveResult::Stay;
    // Goes from the root, which InitFtpFiles has just selected, to the updates folder already
    // chosen. When its path gives no node, the root stays selected. The client can be dereferenced
    // because a successful InitFtpFiles leaves one in State.
    if (!State.Settings.FTPUpdatesFolder.isEmpty()) {
        if (auto *folderPage = Services.Page<TFTPFolderPage>(wpFTPFolder)) {
            if (QTreeWidgetItem *node = GetPathNode(*State.FTPClient, folderPage->FTPTreeView,
                                                    State.Settings.FTPUpdatesFolder, true))
                folderPage->FTPTreeView->setCurrentItem(node);
        }
    }
    // The folder tree was read a moment ago in InitFtpFiles, so moving on need not read it a
    // second time.
    return TLeaveResult::NextWithoutFolderRefresh;
}

// Connects and reads the root folder behind a progress dialog. False with an empty ErrorDesc means
// the user aborted, while a failure passes on the text of the job. An existing client is used
// again with the settings it was made with, which is why LeavePage frees it beforehand.
bool TFTPSettingsPage::InitFtpFiles(QString &ErrorDesc)
{
    ErrorDesc.clear();
    if (!State.FTPClient)
        State.FTPClient = std::make_unique<TFTPClient>(State.Settings.FTPServer,
                                                       TFTPSettingsPageLogic::MakeProgressEvent(State));
    TFTPClient &client = *State.FTPClient;
    // The flag may still be set from an earlier use of this client, and the job below would then
    // take a good connection for an aborted one.
    client.Aborted = false;
    // Stays null when there is no folder page. It is then passed to InitRoot as null, and no item
    // is selected at the end.
    QTreeWidget *tree = nullptr;
    if (auto *folderPage = Services.Page<TFTPFolderPage>(wpFTPFolder))
        tree = folderPage->FTPTreeView;

    // Both results are declared outside the dialog's block because its callbacks write to them by
    // reference and they are read after the dialog is gone.
    bool ok = false;
    QString jobError;
    {
        TProgressFormEx dlg(Services.Form());
        dlg.SetMessage(QStringLiteral("Connecting to FTP server"), QStringLiteral("Wait please..."));
        dlg.btCancel->setText(QStringLiteral("Abort"));
        // The client keeps the event loop running while it waits, so the job runs in the dialog's thread.
        dlg.UseWorkerThread = false;
        dlg.CallbackProc = [&] {
            // Ends a connection the client may still have, so that Connect starts anew.
            client.Close();
            // Aborted is tested even after a successful Connect: the button can be pressed while
            // the event loop runs inside it, and the connection may be completed all the same.
            if (!client.Connect(jobError) || client.Aborted) {
                ok = false;
                return;
            }
            // The listing that follows cannot be stopped halfway.
            dlg.btCancel->setEnabled(false);
            dlg.SetMessage(QStringLiteral("Retrieving FTP folders"), dlg.LabelMessage->text());
            const TFTPServerSettings &ftp = State.Settings.FTPServer;
            const QString caption = TFTPSettingsPageLogic::FtpRootCaption(ftp.UpdatesPath, ftp.FTPServer);
            ok = InitRoot(client, tree, caption, ftp.UpdatesPath, State.FTPRoot.get(), jobError);
        };
        // Runs from the event loop inside the waiting job, so Connect is still on the stack.
        // Aborted is set before Abort() so that the job finds it set however quickly Connect
        // returns. Disabling the button keeps the request from being made twice.
        dlg.CancelCallbackProc = [&] {
            dlg.btCancel->setEnabled(false);
            dlg.SetMessage(dlg.windowTitle(), QStringLiteral("Aborted, wait please..."));
            client.Aborted = true;
            client.Abort();
            ok = false;
        };
        dlg.exec();
        // An exception in the job leaves ok at whatever it was, so it is forced to false and the
        // exception's text becomes the error.
        if (dlg.JobRaised()) {
            ok = false;
            jobError = dlg.JobErrorText();
        }
    }
    if (!ok)
        ErrorDesc = client.Aborted ? QString() : jobError;
    // The client lives on in State for later commands, so the flag must not outlast this call. It
    // is reset only after the line above has used it to choose the error text.
    client.Aborted = false;
    if (ok && tree && tree->topLevelItemCount() > 0)
        tree->setCurrentItem(tree->topLevelItem(0));
    return ok;
}

void TFTPSettingsPage::InitControlsBySettings(const TSettings &ASettings)
{
    ShowFTPSettings(ASettings.FTPServer);
}

void TFTPSettingsPage::UpdateSettingsByCurrentPageValues(TSettings &ASettings) const
{
    TFTPSettingsPageLogic::UpdateSettings(ASettings, Input());
}

// Clears nothing itself but shows what State holds, so the settings there have to be reset before
// this call.
void TFTPSettingsPage::ClearAllSettings()
{
    ShowFTPSettings(State.Settings.FTPServer);
}

// The settings have a single set of proxy fields, while the page has separate edits for each proxy
// kind. The connection type decides which edits get them: for Socks 4, ProxyServer goes to
// edFtpSocksServer, and the edits of the other two kinds stay empty.
void TFTPSettingsPage::ShowFTPSettings(const TFTPServerSettings &ASettings)
{
    edFtpServer->setText(ASettings.FTPServer);
    edFtpPort->setText(ASettings.FTPPort);
    edFtpUser->setText(ASettings.FTPUser);
    edFtpPass->setText(ASettings.FTPPass);
    edFtpAccount->setText(ASettings.FTPAccount);
    edFtpPath->setText(ASettings.UpdatesPath);
    const int type = ASettings.ConnectionType;
    // A stored number outside the list shows as no selection. With eight entries, 0 to 7 are taken
    // as they are, while 8 or -2 becomes -1.
    cbFtpConnectionType->setCurrentIndex(type >= 0 && type < cbFtpConnectionType->count() ? type : -1);
    const int ssl = ASettings.SSLType;
    cbFtpSSLType->setCurrentIndex(ssl >= 0 && ssl < cbFtpSSLType->count() ? ssl : -1);
    // Empties all proxy inputs first, so values shown for another connection type do not remain on
    // a hidden page, where Input() would still read them.
    cbFtpHttpAuthType->setCurrentIndex(-1);
    for (QLineEdit *edit : NotebookFtpProxy->findChildren<QLineEdit *>())
        edit->clear();

    if (type == ftpctProxyActive || type == ftpctProxyPassive) {
        NotebookFtpProxy->setCurrentIndex(ppProxy);
        edFtpProxyServer->setText(ASettings.ProxyServer);
        edFtpProxyPort->setText(ASettings.ProxyPort);
    } else if (IsSocks(type)) {
        NotebookFtpProxy->setCurrentIndex(ppSocks);
        edFtpSocksServer->setText(ASettings.ProxyServer);
        edFtpSocksPort->setText(ASettings.ProxyPort);
        edFtpSocksUser->setText(ASettings.ProxyUser);
        // The password edit is hidden for Socks 4 and 4A, so a stored password is not put where
        // the user could not see it.
        if (type == ftpctSocks5Passive)
            edFtpSocksPass->setText(ASettings.ProxyPass);
    } else if (type == ftpctHttpProxyPassive) {
        NotebookFtpProxy->setCurrentIndex(ppHttpProxy);
        edFtpHttpProxyServer->setText(ASettings.ProxyServer);
        edFtpHttpProxyPort->setText(ASettings.ProxyPort);
        // Without authentication the two edits are hidden, and they stay empty for the same
        // reason.
        if (ASettings.HttpAuthType != ftphtatNone) {
            edFtpHttpProxyUser->setText(ASettings.ProxyUser);
            edFtpHttpProxyPass->setText(ASettings.ProxyPass);
        }
        const int auth = ASettings.HttpAuthType;
        cbFtpHttpAuthType->setCurrentIndex(auth >= 0 && auth < cbFtpHttpAuthType->count() ? auth : -1);
    } else {
        NotebookFtpProxy->setCurrentIndex(ppNone);
    }
    // Called directly because a combo box sends no signal when its index stays the same, for
    // example when -1 is set again. The visible fields would then not be brought in line with the
    // settings.
    cbFtpConnectionTypeChange();
    cbFtpHttpAuthTypeChange();
}

// A changed value has not been checked yet, so the error frame from the last attempt to leave goes
// away and the step panel is updated.
void TFTPSettingsPage::FtpSettingsChange(QWidget *AControl)
{
    Services.UnframeInvalidValue(AControl, true);
    Services.RefreshStepPanel(true);
}

// Shows the stack page for the selected type. Both direct types, and no selection, end up on the
// empty page.
void TFTPSettingsPage::cbFtpConnectionTypeChange()
{
    const int type = cbFtpConnectionType->currentIndex();
    if (type == ftpctProxyActive || type == ftpctProxyPassive) {
        NotebookFtpProxy->setCurrentIndex(ppProxy);
    } else if (IsSocks(type)) {
        NotebookFtpProxy->setCurrentIndex(ppSocks);
        edFtpSocksPass->setVisible(type == ftpctSocks5Passive);
        lbFtpSocksPass->setVisible(type == ftpctSocks5Passive);
    } else if (type == ftpctHttpProxyPassive) {
        NotebookFtpProxy->setCurrentIndex(ppHttpProxy);
        // The HTTP page has fields that depend on a second choice, so their visibility is set
        // again when the page comes up.
        cbFtpHttpAuthTypeChange();
    } else {
        NotebookFtpProxy->setCurrentIndex(ppNone);
    }
    if (QWidget *page = NotebookFtpProxy->currentWidget()) {
        // The search also returns labels and inner widgets of the combo box; the casts leave just
        // the inputs that can carry an error frame.
        for (QWidget *input : page->findChildren<QWidget *>()) {
            if (qobject_cast<QLineEdit *>(input) || qobject_cast<QComboBox *>(input))
                Services.UnframeInvalidValue(input, true);
        }
    }
    Services.UnframeInvalidValue(cbFtpConnectionType, true);
    Services.RefreshStepPanel(true);
}

// Hides the credentials for "None" only; "Detect" and no selection keep them visible. Hiding does
// not empty the edits, so Input() still returns their text.
void TFTPSettingsPage::cbFtpHttpAuthTypeChange()
{
    const bool credentials = cbFtpHttpAuthType->currentIndex() != ftphtatNone;
    // The element type is spelled out because the list mixes edits and labels, from which the
    // compiler could not deduce a common pointer type.
    for (QWidget *widget : std::initializer_list<QWidget *>{edFtpHttpProxyUser, lbFtpHttpProxyUser,
                                                            edFtpHttpProxyPass, lbFtpHttpProxyPass})
        widget->setVisible(credentials);
    Services.UnframeInvalidValue(cbFtpHttpAuthType, true);
    Services.UnframeInvalidValue(edFtpHttpProxyUser, true);
    Services.UnframeInvalidValue(edFtpHttpProxyPass, true);
    Services.RefreshStepPanel(true);
}

// Fills the page with FTP settings proposed from the configuration of the QX server. A failed
// download leaves the inputs untouched, and an aborted one does so without a message. The proposal
// replaces every field but reaches only the widgets: State gets it when the page is left and the
// values pass the check.
void TFTPSettingsPage::btFTPSettingsInitFromQXClick()
{
    TQXUpdateConfiguration config;
    bool aborted = false;
    QString ErrorDesc;
    if (!TQXServerPage::DownloadUpdateConfiguration(Services.Form(), State.Settings.QXServer, config, aborted,
                                                    ErrorDesc)) {
        if (!aborted)
            ShowErrorMsg(Services.Form(), ErrorDesc);
        return;
    }
    ShowFTPSettings(TQXServerPageLogic::ProposeFTPSettings(State.Settings.QXServer, config));
}
