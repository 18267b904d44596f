#pragma once

#include <QString>

// Receives the password the user confirmed in the logger password prompt (main thread).
class PasswordInputDelegate {
  public:
    virtual ~PasswordInputDelegate() = default;
    virtual void didPasswordInput(const QString& password) = 0;
};
