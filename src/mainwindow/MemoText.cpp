#include "mainwindow/MemoText.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// A word this long fills several lines of any memo of the form; where it breaks is the
// same whichever wrap mode is used.
constexpr qsizetype kLongWord = 1000;
// A paragraph this long keeps its glyphs between layouts (some tens of bytes a character),
// and a text this long always needs the scroll bar in every memo of the form.
constexpr qsizetype kLargeText = 20000;

// The plain text layout, keeping the glyphs of large paragraphs between layouts.
class CachingPlainTextLayout : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        const QTextDocument *doc = document();
        for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= from + charsAdded;
             block = block.next()) {
            block.layout()->setCacheEnabled(block.length() >= kLargeText);
        }
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    }
};

} // namespace

QTextOption::WrapMode memoWrapModeFor(const QString &text)
{
    if (text.size() > kLongWord) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        qsizetype last = 0;
        for (qsizetype at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
            // The blanks that end a piece hang past the line's end: only the word counts.
            qsizetype end = at;
            while (end > last && text.at(end - 1).isSpace())
                --end;
            if (end - last > kLongWord)
                return QTextOption::WrapAnywhere;
            last = at;
        }
    }
    return QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void prepareMemo(QPlainTextEdit *memo)
{
    auto *doc = new QTextDocument(memo);
    doc->setDocumentLayout(new CachingPlainTextLayout(doc));
    memo->setDocument(doc);
}

void setMemoText(QPlainTextEdit *memo, const QString &text)
{
    QTextDocument *doc = memo->document();
    const QTextOption::WrapMode wrap = memoWrapModeFor(text);
    const Qt::ScrollBarPolicy scrollBar = text.size() >= kLargeText ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
    if (wrap != memo->wordWrapMode() || scrollBar != memo->verticalScrollBarPolicy()) {
        // Both changes lay the text out again: not the old text.
        if (!doc->isEmpty()) {
            const QSignalBlocker blocker(memo);
            doc->setPlainText(QString());
        }
        memo->setWordWrapMode(wrap);
        memo->setVerticalScrollBarPolicy(scrollBar);
    }
    // The document's own setPlainText lays the text out once; the cursor then goes back to
    // the start, where the edit's setPlainText leaves it.
    doc->setPlainText(text);
    memo->moveCursor(QTextCursor::Start);
}
