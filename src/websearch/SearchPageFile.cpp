/*
 * Keeps one search's result page in an exclusively created temporary file. The constructor creates
 * and opens the file, write replaces its whole content, and readJoined reads it back from the
 * start as one line of text. The file stays open for the object's whole life, so write and
 * readJoined can be repeated in any order. Every failure raises PlatformError naming the file.
 */
#include "websearch/SearchPageFile.h"

#include "platform/PlatformError.h"
#include "websearch/PosterSearchText.h"

namespace {
// This is used only after a successful open, when fileName is the generated name; the constructor
// names the template instead.
[[noreturn]] void fail(const QString &what, const QFile &file)
{
    throw platform::PlatformError(what + QStringLiteral(" \"") + file.fileName() + QStringLiteral("\": ") +
                                  file.errorString());
}
} // namespace

SearchPageFile::SearchPageFile(const QString &tempFolder)
    : m_file(joinPath(tempFolder, QStringLiteral("temp_adp_XXXXXX.htm")))
{
    // QTemporaryFile opens with O_CREAT | O_EXCL and mode 0600.
    if (!m_file.open())
        throw platform::PlatformError(QStringLiteral("Cannot create file \"") + m_file.fileTemplate() +
                                      QStringLiteral("\": ") + m_file.errorString());
}

void SearchPageFile::write(const QByteArray &page)
{
    // The seek back to 0 after truncating makes the new page start at the beginning instead of at
    // the old write position.
    if (!m_file.resize(0) || !m_file.seek(0))
        fail(QStringLiteral("Cannot truncate file"), m_file);
    if (m_file.write(page) != page.size() || !m_file.flush())
        fail(QStringLiteral("Cannot write file"), m_file);
}

QString SearchPageFile::readJoined()
{
    if (!m_file.seek(0))
        fail(QStringLiteral("Cannot read file"), m_file);
    const QByteArray bytes = m_file.readAll();
    // readAll alone does not report a failure, so the device's error state is checked after it.
    if (m_file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read file"), m_file);
    QString text = QString::fromUtf8(bytes);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}
