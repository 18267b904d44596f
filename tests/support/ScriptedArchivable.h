#pragma once

#include <QStringList>
#include <functional>

#include "base/Archivable.h"
#include "base/KeyedArchiver.h"

// An object that archives under any class name with whatever keys a test scripts: the way to
// make archives that our own classes never write (a wrong value type, a foreign key, a value out
// of range) and check how the reader takes them.
class ScriptedArchivable : public Archivable {
  public:
    ScriptedArchivable(QStringList hierarchy, std::function<void(KeyedArchiver&)> encode)
        : hierarchy_(std::move(hierarchy)), encode_(std::move(encode)) {}

    QStringList archiveClassHierarchy() const override { return hierarchy_; }
    void encodeWithCoder(KeyedArchiver& coder) const override { encode_(coder); }
    void initWithCoder(KeyedUnarchiver&) override {}

  private:
    QStringList hierarchy_;
    std::function<void(KeyedArchiver&)> encode_;
};
