#pragma once

#include <QIcon>

class QStyle;
class TShellFolder;

// The icons of shell items, taken from the style's standard icons by the item's kind alone: nothing is read
// from the entries. A folder's icon shows the open folder when its row or node is selected.
class TShellIcons
{
public:
    explicit TShellIcons(const QStyle *AStyle);

    const QIcon &Icon(const TShellFolder &AFolder) const;

private:
    QIcon FDesktop;
    QIcon FComputer;
    QIcon FFolder;
    QIcon FFolderLink;
    QIcon FFile;
    QIcon FFileLink;
};
