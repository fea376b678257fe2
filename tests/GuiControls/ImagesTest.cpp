/*
 * Checks that CVImages finds pictures by bare name in the current folder, keeps what it has
 * loaded, and refuses unknown, path-like, broken or oversized ones. The fixture points the shared
 * folder at the resource pictures before each test and puts the former one back afterwards; two
 * tests then switch to a temporary folder of their own. A refusal shows as a null image, and the
 * text gathered by LogLines tells how often an error was written.
 */
#include "controls/CVImages.h"

#include "LogLines.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character after the start of each hit, so overlapping matches count
    // too: "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class ImagesTest : public ::testing::Test
{
protected:
    void SetUp() override { CVImages::setImageFolder(QDir(QStringLiteral(CORVANTI_RESOURCE_DIR)).filePath(QStringLiteral("images"))); }
    void TearDown() override { CVImages::setImageFolder(m_original); }

private:
    QString m_original = CVImages::imageFolder();
};

TEST_F(ImagesTest, EveryNameOfTheControlsRowsAndErrorPagesLoads)
{
    struct Named
    {
        const char* name;
        QSize size;
    };
    const Named names[] = {
        {"spinner", {32, 32}},
        {"l_button", {9, 25}}, {"l_button_press", {9, 25}}, {"l_button_disabled", {9, 25}},
        {"c_button", {9, 25}}, {"c_button_press", {9, 25}}, {"c_button_disabled", {9, 25}},
        {"d_button", {9, 25}}, {"d_button_press", {9, 25}}, {"d_button_disabled", {9, 25}},
        {"btn-link", {24, 24}}, {"btn-link-border", {24, 24}}, {"btn-link-hover", {24, 24}},
        {"btn-link-hover-black", {24, 24}},
        {"Red_hover_cross", {14, 14}}, {"Path 14", {14, 14}},
        {"error_bage_server", {96, 96}}, {"error_bage_internet", {96, 96}}, {"error_bage_upgrade", {96, 96}},
    };
    // Created before the first load, so the empty text expected after the loop covers all the
    // names.
    LogLines log;
    for (const Named& named : names) {
        SCOPED_TRACE(named.name);
        const QImage image = CVImages::named(QString::fromLatin1(named.name));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), named.size);
        // Drawn, not empty: the middle of every picture but the spinner's holds colour.
        if (std::string(named.name) != "spinner") {
            EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0);
        }
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(ImagesTest, ButtonPicturesKeepTheirColoursAtTheCentre)
{
    // In a 9x25 picture (4, 12) is the exact middle pixel.
    EXPECT_EQ(CVImages::named(QStringLiteral("l_button")).pixel(4, 12), qRgb(0x2F, 0x7F, 0xE0));
    EXPECT_EQ(CVImages::named(QStringLiteral("c_button_press")).pixel(4, 12), qRgb(0xDE, 0xDE, 0xDE));
    EXPECT_EQ(CVImages::named(QStringLiteral("d_button")).pixel(4, 12), qRgb(0xFF, 0xFF, 0xFF));
}

TEST_F(ImagesTest, MissingOrPathLikeNameIsNullWithOneErrorLine)
{
    LogLines log;
    // Each name is asked for twice, so the counts of 1 below show that a repeated miss is not
    // logged again.
    for (const char* name : {"no-such-image", "../images/l_button", ".hidden", ""}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CVImages::named(QString::fromLatin1(name)).isNull());
        EXPECT_TRUE(CVImages::named(QString::fromLatin1(name)).isNull());
    }
    EXPECT_EQ(Occurrences(log.text(), "error Image \"no-such-image\" not found or not readable in "), 1u);
    EXPECT_EQ(Occurrences(log.text(), "error Image \"../images/l_button\" not found"), 1u);
}

TEST_F(ImagesTest, LoadedOnceAndKept)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The source path comes from imageFolder(), so the copy has to be made before the folder is
    // switched. Working on a copy also lets the test delete the file later.
    QFile::copy(QDir(CVImages::imageFolder()).filePath(QStringLiteral("spinner.svg")), folder.filePath(QStringLiteral("a.svg")));
    CVImages::setImageFolder(folder.path());
    const QImage first = CVImages::named(QStringLiteral("a"));
    ASSERT_FALSE(first.isNull());
    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("a.svg"))));
    // The file is gone by now, so the picture can only come from memory. Equal cache keys show
    // that both results share one set of pixels and are not two separate loads.
    EXPECT_EQ(CVImages::named(QStringLiteral("a")).cacheKey(), first.cacheKey());
}

TEST_F(ImagesTest, BrokenOrOversizedFilesAreRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The first two have unreadable content. The third is tiny on disk but declares 100000 by
    // 100000 pixels, and the fourth is 2 << 20 bytes, or 2 MiB, of filler.
    const std::pair<const char*, QByteArray> files[] = {
        {"broken.svg", "<svg not really"},
        {"brokenpng.png", "\x89PNG but not"},
        {"huge.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"/>"},
        {"big.png", QByteArray(2 << 20, 'x')},
    };
    for (const auto& [name, bytes] : files) {
        // The file object ends with each turn of the loop, which closes it and writes the bytes
        // out before CVImages looks for them.
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    CVImages::setImageFolder(folder.path());
    LogLines log;
    for (const char* name : {"broken", "brokenpng", "huge", "big"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CVImages::named(QString::fromLatin1(name)).isNull());
    }
    // Four names, each asked for once, give exactly one line apiece.
    EXPECT_EQ(Occurrences(log.text(), "error Image"), 4u);
}

} // namespace
