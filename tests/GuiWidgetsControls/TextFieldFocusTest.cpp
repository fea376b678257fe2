/*
 * Checks helpers that move the keyboard focus to a text field, depending on its text or regardless
 * of it. Each test starts with the focus on the first of two fields, then looks at both the
 * helper's answer and the window's focus widget, since a refusal must also leave the focus alone.
 */
#include "controls/TextFieldFocus.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class TextFieldFocusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        ASSERT_EQ(window.focusWidget(), first);
    }

    QWidget window;
    // Made without a parent; adding them to the layout in the set-up hands them to the window,
    // which deletes them.
    QLineEdit* first = new QLineEdit;
    QLineEdit* second = new QLineEdit;
};

TEST_F(TextFieldFocusTest, EmptyFieldTakesTheFocus)
{
    EXPECT_TRUE(becomeFirstResponderIfEmpty(second));
    EXPECT_EQ(window.focusWidget(), second);
}

TEST_F(TextFieldFocusTest, FieldWithTextLeavesTheFocusWhereItIs)
{
    second->setText(QStringLiteral("someone@example.test"));
    EXPECT_FALSE(becomeFirstResponderIfEmpty(second));
    EXPECT_EQ(window.focusWidget(), first);
}

TEST_F(TextFieldFocusTest, ConditionOnTheText)
{
    second->setText(QStringLiteral("abc"));
    const auto shorterThanFour = [](const QString& text) { return text.size() < 4; };
    EXPECT_TRUE(becomeFirstResponderIf(second, shorterThanFour));
    EXPECT_EQ(window.focusWidget(), second);
    // Six characters fail the condition that three passed, so the focus stays on the second field.
    first->setText(QStringLiteral("abcdef"));
    EXPECT_FALSE(becomeFirstResponderIf(first, shorterThanFour));
    EXPECT_EQ(window.focusWidget(), second);
}

TEST_F(TextFieldFocusTest, FieldThatRefusesFocusAnswersFalse)
{
    // The field is empty, so only its being disabled can cause the refusal.
    second->setEnabled(false);
    EXPECT_FALSE(becomeFirstResponderIfEmpty(second));
    EXPECT_EQ(window.focusWidget(), first);
    EXPECT_FALSE(becomeFirstResponderIfEmpty(nullptr));
}

TEST_F(TextFieldFocusTest, IndicateErrorFocusesWhateverTheText)
{
    second->setText(QStringLiteral("not an address"));
    indicateError(second);
    EXPECT_EQ(window.focusWidget(), second);
}

} // namespace
