// Debian's version order, against dpkg's own.
#include "wizard/DebianVersion.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

// What dpkg --compare-versions says: -1, 0 or 1.
int DpkgOrder(const QString& a, const QString& b)
{
    for (const auto& [relation, order] : { std::pair{ "lt", -1 }, std::pair{ "eq", 0 } }) {
        QProcess dpkg;
        dpkg.start(QStringLiteral("/usr/bin/dpkg"), { QStringLiteral("--compare-versions"), a, QLatin1String(relation), b });
        if (!dpkg.waitForFinished(30000))
            return 99;
        if (dpkg.exitCode() == 0)
            return order;
    }
    return 1;
}

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(DebianVersion, OrderIsDpkgs)
{
    const struct Case { const char* a; const char* b; int order; } cases[] = {
        { "1:2.0.0", "2.0.1", 1 },        // the epoch comes first
        { "0:2.0.1", "2.0.1", 0 },        // epoch 0 is no epoch
        { "2.0.10", "2.0.9", 1 },         // digit runs by value
        { "2.0.01", "2.0.1", 0 },
        { "1.0~rc1", "1.0", -1 },         // "~" before the end
        { "1.0~~", "1.0~", -1 },
        { "1.0~rc1", "1.0~rc2", -1 },
        { "1.0a", "1.0", 1 },
        { "1.0+b1", "1.0", 1 },
        { "1.0+b1", "1.0a", 1 },          // letters before other characters
        { "1.0-1", "1.0-2", -1 },         // the revision last
        { "1.0-10", "1.0-9", 1 },
        { "1.0", "1.0-0", 0 },
        { "2.0-1", "1.9-99", 1 },
        { "1.2-3-4", "1.2-3-5", -1 },     // the last hyphen starts the revision
        { "10:1", "9:2", 1 },
        { "2.0.1", "2.0.1", 0 },
    };
    for (const Case& c : cases) {
        const QString a = QLatin1String(c.a), b = QLatin1String(c.b);
        ASSERT_EQ(DpkgOrder(a, b), c.order) << c.a << " against " << c.b << ": the table is wrong";
        EXPECT_EQ(Sign(compareDebianVersions(a, b)), c.order) << c.a << " against " << c.b;
        EXPECT_EQ(Sign(compareDebianVersions(b, a)), -c.order) << c.b << " against " << c.a;
    }
}

} // namespace
