#include "WizardPageWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>

TWizardPageWidget::TWizardPageWidget(int APageIndex, TWizardServices &AServices, QWidget *AParent)
    : QWidget(AParent), Services(AServices), State(AServices.State()), FPageIndex(APageIndex)
{
    setObjectName(WizardPageName(APageIndex));
}

QLabel *TWizardPageWidget::MakeLabel(const QString &ACaption, QWidget *ABuddy, bool ABold)
{
    auto *label = new QLabel(ACaption, this);
    if (ABuddy)
        label->setBuddy(ABuddy);
    if (ABold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLineEdit *TWizardPageWidget::MakeReadOnlyEdit(const QString &AName)
{
    QLineEdit *edit = MakeEdit(AName);
    edit->setReadOnly(true);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

QLineEdit *TWizardPageWidget::MakeEdit(const QString &AName)
{
    auto *edit = new QLineEdit(this);
    edit->setObjectName(AName);
    return edit;
}

QPushButton *TWizardPageWidget::MakeButton(const QString &AName, const QString &ACaption)
{
    auto *button = new QPushButton(ACaption, this);
    button->setObjectName(AName);
    return button;
}

QSplitter *TWizardPageWidget::MakeFolderViews(const QString &ATreeName, const QString &AListName,
                                              QTreeView *&ATree, QTreeView *&AList)
{
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    ATree = new QTreeView(splitter);
    ATree->setObjectName(ATreeName);
    ATree->setHeaderHidden(true);
    AList = new QTreeView(splitter);
    AList->setObjectName(AListName);
    AList->setRootIsDecorated(false);
    splitter->addWidget(ATree);
    splitter->addWidget(AList);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);
    splitter->setChildrenCollapsible(false);
    return splitter;
}

void TWizardPageWidget::MakePasswordEdit(QLineEdit *AEdit)
{
    AEdit->setEchoMode(QLineEdit::Password);
    AEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}
