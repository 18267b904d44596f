#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "base/Archivable.h"

// An archivable copy of one electronic signature, carried in a logger archive ("label").
class DeviceLabelModel : public Archivable {
  public:
    std::optional<QString> logid;     // the signed saved read
    std::optional<QString> label;     // the meaning
    std::optional<QString> username;  // the signer's account
    std::optional<QString> name;      // the signer's full name
    std::optional<QDateTime> createTime;

    // Archivable: class "DeviceLabelModel"; keys "logid", "label", "username", "name",
    // "createTime".
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

using DeviceLabelModelPtr = std::shared_ptr<DeviceLabelModel>;
