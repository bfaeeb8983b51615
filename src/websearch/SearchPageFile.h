#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

// The file one search keeps its result page in: a new file of its own in the temporary
// folder ("temp_adp_XXXXXX.htm"), created exclusively, so it is never an existing file or
// a link someone placed there, and overlapping searches never read each other's page.
// It is removed when the object goes.
class SearchPageFile {
public:
    // Creates the file; raises PlatformError when it cannot be.
    explicit SearchPageFile(const QString &tempFolder);
    SearchPageFile(const SearchPageFile &) = delete;
    SearchPageFile &operator=(const SearchPageFile &) = delete;

    QString path() const { return m_file.fileName(); }
    // Replaces the content with the page. Raises PlatformError.
    void write(const QByteArray &page);
    // The page as text (UTF-8) with its lines joined: every CR and LF removed. Raises
    // PlatformError.
    QString readJoined();

private:
    QTemporaryFile m_file;
};
