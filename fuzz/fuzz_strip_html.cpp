// Any page as the worker reads it back (UTF-8, line breaks removed): the extraction must
// never crash, and it must give exactly what the rule's own steps give, followed literally
// (the text cut after each key, ".jpg" searched in the whole rest).
#include "websearch/StripHTML.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace {

const QString kKey = QStringLiteral("\"ou\":\"");

QStringList literalSteps(QString S)
{
    QStringList list;
    QString A;
    qsizetype k = S.indexOf(kKey);
    if (k < 0)
        return list;
    for (;;) {
        S = S.mid(k + kKey.size());
        const qsizetype J = S.indexOf(QStringLiteral(".jpg")) + 1; // 1-based, 0: none
        if (J < 500)
            A = S.left(J + 3);
        k = S.indexOf(kKey);
        list.append(A);
        if (k < 0)
            return list;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString page = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    page.remove(QLatin1Char('\r'));
    page.remove(QLatin1Char('\n'));
    const QStringList fast = StripHTML(page);
    // The literal steps copy the rest of the page at every key: compare on small pages.
    if (page.size() <= 8192 && fast != literalSteps(page))
        std::abort();
    for (const QString &entry : fast)
        if (entry.size() > 502)
            std::abort();
    return 0;
}
