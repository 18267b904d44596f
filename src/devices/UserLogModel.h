#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "base/Archivable.h"

// An archivable copy of one audit entry, carried in a logger archive ("log") so that an exported
// read brings the audit trail of the run that exported it.
class UserLogModel : public Archivable {
  public:
    std::optional<QDateTime> createTime;
    std::optional<QString> detail;
    std::optional<QString> opt;
    std::optional<int> opttype;  // position in the audit operation list
    std::optional<int> type;     // audit category (0, 1 or 2)
    std::optional<QString> username;
    std::optional<QString> logid;    // not archived
    std::optional<QString> loginid;  // not archived

    // Archivable: class "UserLogModel"; keys "createTime", "detail", "opt", "opttype", "type",
    // "username" (numbers as integer number objects).
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

using UserLogModelPtr = std::shared_ptr<UserLogModel>;
