/*
 * Shows three large buttons, each a way into the wizard: the template page, the signing page or
 * the server page. A click passes through the navigator's RunClickCommand to the button's handler,
 * which does no more than call ChooseWayIn with the target page.
 */
#include "MainPage.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A push button whose caption wraps onto several lines.
QPushButton *MakeEntryButton(QWidget *AParent, const QString &AName, const QString &ACaption, int AWidth,
                             int AHeight)
{
    auto *button = new QPushButton(AParent);
    button->setObjectName(AName);
    // The caption sits in a child label and the button's own text is empty, so assistive tools
    // learn the caption from this name.
    button->setAccessibleName(ACaption);
    // A push button reckons its size from its own text, not from a layout inside it, so the size
    // has to be given.
    button->setFixedSize(AWidth, AHeight);
    auto *caption = new QLabel(ACaption, button);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignCenter);
    // The label covers most of the button; letting mouse events through gives the button its
    // clicks and hover look.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QVBoxLayout(button);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addWidget(caption);
    return button;
}

} // namespace

TMainPage::TMainPage(TWizardServices &AServices, QWidget *AParent)
    : TWizardPageWidget(wpMain, AServices, AParent), FLogic(AServices.State())
{
    const int width = Services.ScaleNumber(374);
    const int height = Services.ScaleNumber(50);
    btCreateUsingTemplate = MakeEntryButton(
        this, QStringLiteral("btCreateUsingTemplate"),
        QStringLiteral("Create an update using a template / create, modify template"), width, height);
    btJumpToUpdateScript = MakeEntryButton(
        this, QStringLiteral("btJumpToUpdateScript"),
        QStringLiteral("Jump to sign an already created update, upload to FTP"), width, height);
    btJumpToFTP = MakeEntryButton(
        this, QStringLiteral("btJumpToFTP"),
        QStringLiteral("Jump to manage updates on FTP, sign, activate updates on FTP"), width, height);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, Services.ScaleNumber(8), 0, 0);
    layout->setSpacing(Services.ScaleNumber(16));
    layout->addWidget(btCreateUsingTemplate);
    layout->addWidget(btJumpToUpdateScript);
    layout->addWidget(btJumpToFTP);
    layout->addStretch(1);

    // The ways in are clicks like every other command: the rest of a double click is not a second one.
    const auto click = [this](QPushButton *AButton, void (TMainPage::*AHandler)()) {
        // AHandler is captured by value because the click helper's parameter is gone long before a
        // button is pressed.
        connect(AButton, &QPushButton::clicked, this, [this, AHandler] {
            Services.Navigator().RunClickCommand([this, AHandler] { (this->*AHandler)(); });
        });
    };
    click(btCreateUsingTemplate, &TMainPage::btCreateUsingTemplateClick);
    click(btJumpToUpdateScript, &TMainPage::btJumpToUpdateScriptClick);
    click(btJumpToFTP, &TMainPage::btJumpToFTPClick);
}

void TMainPage::btCreateUsingTemplateClick()
{
    Services.Navigator().ChooseWayIn(wpTemplate);
}

void TMainPage::btJumpToUpdateScriptClick()
{
    Services.Navigator().ChooseWayIn(wpSignScript);
}

void TMainPage::btJumpToFTPClick()
{
    Services.Navigator().ChooseWayIn(wpQXServer);
}
