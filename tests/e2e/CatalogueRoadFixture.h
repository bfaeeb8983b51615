/*
 * Builds the data end-to-end tests give the device and read back from it. testJpeg makes small
 * 40×60 covers, and catalogueOf turns entries into a compact JSON array. requestsFor picks the
 * recorded HTTP requests for one path, and partText reads a named field of a posted request as
 * UTF-8.
 */
#pragma once

// End-to-end fixture: the stand-in device first, then the real main window, which finds
// it by loopback broadcast at creation. Runs only inside a network namespace.
#include "../mainwindow/MainWindowHarness.h"

#include "StandInDevice.h"
#include "TestImages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

inline QByteArray jpegOf(const QColor &color)
{
    return testJpeg(40, 60, color);
}

// Brace initialisers fill the fields in order: id, title, cover, mediaType, director, plot. A
// cover left out is "Generic.jpg", and a media type left out is 1.
struct Entry {
    QString id, title, cover = QStringLiteral("Generic.jpg");
    QJsonValue mediaType = 1;
    QString director, plot;
};

// Year, genre and duration are the same for every entry. Cast, iso and path come from the entry:
// id "1" with title "Heat" gives "Cast of Heat", "Heat.iso" and "/media/1".
inline QByteArray catalogueOf(const QList<Entry> &entries)
{
    QJsonArray array;
    for (const Entry &e : entries) {
        QJsonObject o;
        o[QStringLiteral("id")] = e.id;
        o[QStringLiteral("film_name")] = e.title;
        o[QStringLiteral("position")] = e.cover;
        o[QStringLiteral("director")] = e.director;
        o[QStringLiteral("year")] = 1999;
        o[QStringLiteral("genre")] = QStringLiteral("Drama");
        o[QStringLiteral("duration")] = QStringLiteral("120");
        o[QStringLiteral("plot")] = e.plot;
        o[QStringLiteral("cast")] = QStringLiteral("Cast of ") + e.title;
        o[QStringLiteral("iso")] = e.title + QStringLiteral(".iso");
        o[QStringLiteral("path")] = QStringLiteral("/media/") + e.id;
        o[QStringLiteral("media_type")] = e.mediaType;
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The HTTP requests the device received for a path.
inline QList<QJsonObject> requestsFor(const StandInDevice &device, const QString &path)
{
    QList<QJsonObject> out;
    // Only records of kind "http" are scanned, and the path must match exactly.
    for (const QJsonObject &r : device.received(QStringLiteral("http")))
        if (r.value(QStringLiteral("path")).toString() == path)
            out.append(r);
    return out;
}

inline QString partText(const QJsonObject &post, const QString &name)
{
    // Passes the part's "decoded" value through StandInDevice::bytes and reads the resulting bytes
    // as UTF-8.
    return QString::fromUtf8(StandInDevice::bytes(StandInDevice::part(post, name).value(QStringLiteral("decoded"))));
}
