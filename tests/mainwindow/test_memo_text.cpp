// Memos with texts of any length: the same text back, in time linear in its length.
#include "mainwindow/MemoText.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(MemoText, WrapModeKeepsWordBoundariesUnlessAWordIsTooLong)
{
    const QString longWord(1001, QLatin1Char('x'));
    const QString wordsOfAThousand =
        QString(1000, QLatin1Char('a')) + QLatin1Char(' ') + QString(1000, QLatin1Char('b'));
    const std::pair<QString, QTextOption::WrapMode> cases[] = {
        {QString(), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {QStringLiteral("The Matrix Reloaded"), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {wordsOfAThousand, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {QString(50000, QLatin1Char(' ')), QTextOption::WrapAtWordBoundaryOrAnywhere},
        {longWord, QTextOption::WrapAnywhere},
        {QStringLiteral("Titolo ") + longWord + QStringLiteral(" fine"), QTextOption::WrapAnywhere},
        {wordsOfAThousand + QStringLiteral("\n") + longWord, QTextOption::WrapAnywhere},
    };
    for (const auto &[text, mode] : cases)
        EXPECT_EQ(memoWrapModeFor(text), mode) << text.left(30).toStdString() << " (" << text.size() << ")";
}

TEST(MemoText, AOneMegabyteWordShowsQuicklyAndComesBackWhole)
{
    QWidget window;
    window.resize(420, 560);
    auto *memo = new QPlainTextEdit(&window);
    memo->setGeometry(40, 48, 321, 65); // the title editor's box
    QFont font = memo->font();
    font.setPixelSize(20);
    memo->setFont(font);
    prepareMemo(memo);
    setMemoText(memo, QStringLiteral("Short"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy changes(memo, &QPlainTextEdit::textChanged);

    const QString huge = QStringLiteral("Inizio") + QString(1024 * 1024, QChar(0x00e8)) + QStringLiteral("Fine");
    const QString texts[] = {huge, QStringLiteral("Short again"), QStringLiteral("Riga uno\n") + huge};
    for (const QString &text : texts) {
        changes.clear();
        QElapsedTimer clock;
        clock.start();
        setMemoText(memo, text);
        memo->repaint();
        QCoreApplication::processEvents();
        // A word this long is wrapped anywhere: with word-boundary wrapping its layout took
        // minutes, where this takes about 0.3 s (2 s at load 6); the bound leaves room for a
        // machine under heavy load.
        EXPECT_EQ(memo->wordWrapMode(),
                  text.size() > 1000 ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere)
            << text.size();
        EXPECT_LT(clock.elapsed(), 60000) << text.size();
        EXPECT_EQ(memo->toPlainText(), text);
        EXPECT_EQ(changes.count(), 1);
        EXPECT_EQ(memo->textCursor().position(), 0);
        EXPECT_FALSE(memo->document()->isUndoAvailable());
    }
    // The form's face for ordinary texts.
    EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAnywhere);
    setMemoText(memo, QStringLiteral("The Matrix"));
    EXPECT_EQ(memo->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    // Typing at the end of a long text stays usable and keeps every character.
    setMemoText(memo, huge);
    memo->moveCursor(QTextCursor::End);
    QElapsedTimer clock;
    clock.start();
    QTest::keyClicks(memo, QStringLiteral("!!"));
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(memo->toPlainText(), huge + QStringLiteral("!!"));
}
