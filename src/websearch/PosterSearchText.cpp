#include "websearch/PosterSearchText.h"

#include "platform/TextHelpers.h"

#include <QStringList>

QString posterSearchText(qint32 mediaType, const QString &titleMemoText, const QString &storedTitle)
{
    QString text;
    if (mediaType < 4) {
        // Each line followed by LF, then CR to blank and LF removed: the line ends vanish,
        // the CR of a CR LF end with them, a CR inside a line stays as a blank.
        const QStringList lines = titleMemoText.split(QLatin1Char('\n'));
        for (QString line : lines) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            text += line;
        }
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text += QStringLiteral(" LOCANDINA");
    } else {
        text = storedTitle;
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        text.remove(QLatin1Char('\n'));
        text += QStringLiteral(" AUDIO CD COVER");
    }
    return platform::trimControls(text);
}

QString RemoveNonFSChars(const QString &S)
{
    QString out;
    for (const QChar c : S) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
            out.append(c);
    }
    return out;
}

QString coverFileName(const QString &movieId, const QString &movieTitle)
{
    QString id = movieId;
    id.remove(QLatin1Char('/'));
    id.remove(QLatin1Char('\\'));
    id.remove(QChar(0));
    const QString title = RemoveNonFSChars(movieTitle);
    return (id.isEmpty() ? title : id + QLatin1Char('_') + title) + QStringLiteral(".jpg");
}

QString joinPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}
