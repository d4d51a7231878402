#pragma once

#include <QString>

#include <stdexcept>

// Raised by a control asked for something it cannot do in its present state (a picture that cannot be
// replaced, limits given in the wrong order).
class EInvalidOperation : public std::runtime_error
{
public:
    explicit EInvalidOperation(const QString &Message) : std::runtime_error(Message.toStdString()) {}
};
