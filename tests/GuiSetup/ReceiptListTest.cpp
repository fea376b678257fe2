// The list of installed packages read from a scratch dpkg database.
#include "SetupTestSupport.h"

#include "wizard/DXHelper.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// A failed read of the package list must not be remembered: each query reads again and logs its
// own reason.
TEST(ReceiptList, EmptyOrMissingDatabaseSaysWhyAndIsReadAgain)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString root = temp.filePath(QStringLiteral("root"));
    ASSERT_TRUE(MakeDpkgRoot(root));
    DXHelper::setDpkgRoot(root);
    SpdlogCapture log;
    EXPECT_FALSE(DXHelper::isPackageInstalledWithID(QStringLiteral("com.norwyn.pkg.dornix-driver")));
    EXPECT_FALSE(DXHelper::isPackageInstalledWithID(QStringLiteral("com.norwyn.pkg.dornix.core")));
    // Two queries give two lines, so the first empty answer was not kept.
    EXPECT_EQ(log.count("error|setup: unable to get packages list due to: empty output"), 2u) << log.all();
    EXPECT_EQ(log.count("launching dpkg-query failed"), 0u) << log.all();

    DXHelper::setDpkgRoot(temp.filePath(QStringLiteral("no-such-root")));
    EXPECT_FALSE(DXHelper::isPackageInstalledWithID(QStringLiteral("corvanti-daemon")));
    // The count goes on from the two lines above. The reason is left out of the pattern because
    // this failure may be worded differently.
    EXPECT_EQ(log.count("error|setup: unable to get packages list due to: "), 3u) << log.all();
    // The root is a setting of the whole process and must not keep pointing into the temporary
    // folder after this test.
    DXHelper::setDpkgRoot(QString());
}

} // namespace
