#pragma once

#include <QtGlobal>

// Silences Qt's messages while it lives: for tests that provoke the exchange's warnings by the
// hundred.
class QuietMessages {
  public:
    QuietMessages()
        : previous_(
              qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {})) {
    }
    ~QuietMessages() { qInstallMessageHandler(previous_); }
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;

  private:
    QtMessageHandler previous_;
};
