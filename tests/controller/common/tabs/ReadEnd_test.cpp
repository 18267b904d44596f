#include "controller/common/tabs/ReadEnd.h"

#include <gtest/gtest.h>

#include <vector>

// How a read ended, in the order the facts decide it: the user's stop says nothing whatever the
// download got; unread settings fail the read before any download; a download that did not
// bring every reading fails it, naming what was kept on show.
TEST(ReadEnd, DecidesHowAReadEnded) {
    using Kind = ReadEnd::Kind;
    const auto facts = [](bool stopped, bool decoded, bool failed, bool earlier) {
        ReadEnd::Facts f;
        f.loggerName = QStringLiteral("Nerin-34");
        f.stoppedByUser = stopped;
        f.configDecoded = decoded;
        if (failed) f.failure = QStringLiteral("已读取1条数据，共4条；记录仪停止响应");
        f.earlierKept = earlier;
        return f;
    };
    struct Case {
        const char* name;
        ReadEnd::Facts facts;
        Kind kind;
        const char* says;  // a part of the message; empty: none
    };
    const std::vector<Case> cases{
        {"every reading", facts(false, true, false, false), Kind::Exact, ""},
        {"stopped while failing", facts(true, true, true, false), Kind::Stopped, ""},
        {"stopped, settings unread", facts(true, false, false, false), Kind::Stopped, ""},
        {"settings unread", facts(false, false, false, false), Kind::Failed,
         "无法读取Nerin-34的参数设置，未读取也未保存任何数据。"},
        {"cut short", facts(false, true, true, false), Kind::Failed,
         "读取Nerin-34的数据不完整：已读取1条数据，共4条"},
        {"cut short, earlier read kept", facts(false, true, true, true), Kind::Failed,
         "仍显示之前读取的数据"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadEnd::Outcome outcome = ReadEnd::decide(c.facts);
        EXPECT_EQ(outcome.kind, c.kind);
        if (*c.says)
            EXPECT_TRUE(outcome.message.contains(QString::fromUtf8(c.says)))
                << outcome.message.toStdString();
        else
            EXPECT_TRUE(outcome.message.isEmpty());
    }
}
