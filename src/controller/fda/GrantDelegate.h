#pragma once

#include "model/SystemUser.h"

// What the signer re-authentication dialog (GrantController) tells its owner, the main window.
class GrantDelegate {
  public:
    virtual ~GrantDelegate() = default;

    // The signer proved who they are and holds the signing right; `user` is now the current
    // user. The owner opens the meaning chooser for the data set on screen.
    virtual void didGrant(const SystemUser& user) = 0;
    // Wrong passwords under `user`'s name reached the limit: the owner ends signing of the data
    // set on screen (and locks an ordinary account), see GrantController::disableSigning.
    virtual void didGrantFail(const SystemUser& user) = 0;
};
