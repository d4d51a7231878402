#pragma once

class TWizardState;

// The base of the pages' logic classes: the rules of one page over the wizard's shared state, free of
// widgets. A page's widget owns its logic object and hands it the texts of its controls.
class TWizardPageLogic
{
public:
    explicit TWizardPageLogic(TWizardState &AState) : State(AState) {}
    virtual ~TWizardPageLogic() = default;
    TWizardPageLogic(const TWizardPageLogic &) = delete;
    TWizardPageLogic &operator=(const TWizardPageLogic &) = delete;

protected:
    TWizardState &State;
};
