#pragma once

#include <QList>
#include <QString>
#include <mutex>
#include <optional>

#include "model/SystemUser.h"

// One audit operation type: its translated name and its number (`opttype` of a UserLog row),
// which is also its position in Constants::userLogOpt().
struct UserLogOperation {
    QString name;
    int value = 0;
};

// The application-wide state: who is logged in, the id of this program run, the audit operation
// types, and the one writer of the audit trail.
class Constants {
  public:
    // The shared instance, made on first use (from any thread) and kept for the whole run.
    static Constants& getInstance();

    Constants(const Constants&) = delete;
    Constants& operator=(const Constants&) = delete;

    // The logged-in account (compliance mode only); absent until a login. Safe from any thread.
    std::optional<SystemUser> currentUser() const;
    void setCurrentUser(std::optional<SystemUser> user);

    // A new UUID for this program run, canonical upper-case text (36 characters). Every audit
    // entry of the run carries it.
    const QString& loginid() const { return loginid_; }

    // The 26 audit operation types in order, entry N having value N, names translated into the
    // interface language of the run.
    const QList<UserLogOperation>& userLogOpt() const { return userLogOpt_; }

    // Records one audit entry under the name of the current user (no name when nobody is
    // logged in). Only in compliance mode; otherwise nothing is recorded or kept.
    static void addLog(int opttype, int type, const QString& detail);
    // Records one audit entry under the given user name ("System" for the program's own).
    static void addLog(const QString& username, int opttype, int type, const QString& detail);

    // Compliance mode: the setting "fda" reads as the boolean YES.
    static bool isComplianceMode();

  private:
    Constants();
    void record(const std::optional<QString>& username, int opttype, int type,
                const QString& detail);

    const QString loginid_;
    const QList<UserLogOperation> userLogOpt_;
    mutable std::mutex userMutex_;
    std::optional<SystemUser> currentUser_;
    // Makes each entry's time stamp and its place in the writer's queue one step, so the trail's
    // order and its times agree even when several threads write.
    std::mutex auditMutex_;
};
