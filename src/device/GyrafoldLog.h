#pragma once

#include <QDate>
#include <QString>

#include <mutex>

// The program's log: one file in the temporary folder named after the start date, to
// which every event is appended as one time-stamped line. Open-write-close per line under
// a lock of its own, because the GUI thread and the poster workers both write.
class TGyrafoldLog {
public:
    // Names the file and creates it empty when it is missing. Raises PlatformError when it
    // cannot be created.
    TGyrafoldLog();

    // Appends "HH:NN:SS.ZZZ: S" and a line feed. Raises PlatformError when the file cannot
    // be opened for appending (a removed file is never created again) or written.
    void WriteLog(const QString &S);

    // Full path of the log file, fixed at creation.
    QString FileName;

    // "Log_Gyrafold_YYYY-MM-DD.log" below the given temporary folder.
    static QString fileNameFor(const QString &tempFolder, const QDate &date);

private:
    std::mutex m_lock;
};
