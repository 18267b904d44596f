#pragma once

#include <QStringList>

#include "until/widgets/ViewControllerHelper.h"

// Widget tests check what the user was told: this presenter keeps each alert's message and
// answers it with its first button, as a user who always takes the default would.
namespace alert_recording {

inline ViewControllerHelper::AlertPresenter answerFirst(QStringList& messages) {
    return [&messages](const ViewControllerHelper::AlertRequest& request,
                       ViewControllerHelper::CompletionHandler respond) {
        messages << request.message;
        if (respond) respond(ViewControllerHelper::FirstButtonReturn);
    };
}

}  // namespace alert_recording
