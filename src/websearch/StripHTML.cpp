#include "websearch/StripHTML.h"

namespace {
const QString kKey = QStringLiteral("\"ou\":\"");
const QString kJpg = QStringLiteral(".jpg");
// J (the 1-based position of ".jpg" after the key) must stay below this.
constexpr qsizetype kJpgLimit = 500;
} // namespace

QStringList StripHTML(QStringView S)
{
    QStringList listaimmagini;
    qsizetype key = S.indexOf(kKey);
    if (key < 0)
        return listaimmagini;
    // Whether any ".jpg" follows a position at all, without searching the rest each time.
    const qsizetype lastJpg = S.lastIndexOf(kJpg);
    QString A;
    while (key >= 0) {
        const qsizetype start = key + kKey.size();
        // A ".jpg" with J below the limit starts at most kJpgLimit - 2 characters in.
        const QStringView window = S.mid(start, qMin(S.size() - start, kJpgLimit - 1 + kJpg.size() - 1));
        const qsizetype j = window.indexOf(kJpg);
        if (j >= 0)
            A = S.mid(start, j + kJpg.size()).toString();
        else if (lastJpg < start)
            A = S.mid(start, qMin<qsizetype>(3, S.size() - start)).toString();
        // else: the nearest ".jpg" is too far; A stays as it was.
        key = S.indexOf(kKey, start);
        listaimmagini.append(A);
    }
    return listaimmagini;
}
