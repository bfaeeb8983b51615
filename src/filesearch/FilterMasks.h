#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One filter of a mask text: the description shown in the filter combo and its masks.
struct FilterEntry {
    QString description;
    QStringList masks;

    bool operator==(const FilterEntry &) const = default;
};

// Splits a filter mask text ("description|*.a;*.b|description|*.c") into its filters, in
// text order. Blanks stay inside the field they stand in; a lone last field becomes a
// filter of its own whose masks are that field split at ",".
QList<FilterEntry> explodeFiltersMask(const QString &aFilterMASK);

// True when "*" followed by the name's last extension equals the mask, letters a to z
// compared without case. A name without a dot matches "*".
bool IsFileInFilter(const QString &aFileName, const QString &aMask);

// True when the name matches at least one mask of the list; an empty list matches nothing.
bool IsFileInFilterList(const QString &aFileName, const QStringList &aMasks);
