#pragma once

class QWidget;

// Shows the hourglass and suspends a view's painting until the end of the scope, also on early returns.
class TShellBusy
{
public:
    explicit TShellBusy(QWidget *AView);
    ~TShellBusy();
    TShellBusy(const TShellBusy &) = delete;
    TShellBusy &operator=(const TShellBusy &) = delete;

private:
    QWidget *FView;
    bool FWasEnabled;
};
