#include "CorvantiKeys.h"

#include <gtest/gtest.h>

TEST(Keys, AccessorsReturnTheMemberUnchangedOrUndefined)
{
    const QJsonObject record{{"status", 5}, {"email", "a@b.c"}};
    EXPECT_TRUE(cvEventIdComp(record).isUndefined());
    EXPECT_EQ(cvCompInfoStatus(record).toInt(), 5);
    EXPECT_EQ(cvInviteEmail(record).toString(), QString("a@b.c"));
    EXPECT_EQ(QString("connected"), CorvantiValue_StatusPipe_Connected);
}
