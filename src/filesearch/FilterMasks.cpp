#include "filesearch/FilterMasks.h"

#include "filesearch/DelimitedText.h"
#include "platform/TextHelpers.h"

namespace {

constexpr QChar kBlank = QLatin1Char(' ');
// Stands in for a blank while the field reader runs, which would otherwise split at it.
constexpr QChar kBlankStandIn = QChar(0x7F);

QString blanksBack(QString text)
{
    return text.replace(kBlankStandIn, kBlank);
}

FilterEntry makeEntry(const QString &description, const QString &maskGroup, QChar maskDelimiter)
{
    FilterEntry entry;
    entry.description = blanksBack(description);
    const QStringList masks = readDelimitedText(maskGroup, maskDelimiter);
    entry.masks.reserve(masks.size());
    for (const QString &mask : masks)
        entry.masks.append(blanksBack(mask));
    return entry;
}

// The text from the last dot to the end, unless a "/" follows that dot; empty without one.
QStringView extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || fileName.indexOf(QLatin1Char('/'), dot) >= 0)
        return {};
    return QStringView(fileName).mid(dot);
}

// "*" followed by the extension, compared with the mask.
bool maskMatchesExtension(QStringView mask, QStringView extension)
{
    if (mask.size() != extension.size() + 1 || mask.front() != QLatin1Char('*'))
        return false;
    // Only a to z are folded: accented letters and other scripts compare as they are.
    return platform::equalsIgnoringCaseAZ(mask.mid(1), extension);
}

} // namespace

QList<FilterEntry> explodeFiltersMask(const QString &aFilterMASK)
{
    QString text = aFilterMASK;
    text.replace(kBlank, kBlankStandIn);
    const QStringList fields = readDelimitedText(text, QLatin1Char('|'));

    QList<FilterEntry> entries;
    qsizetype i = 0;
    for (; i + 1 < fields.size(); i += 2)
        entries.append(makeEntry(fields.at(i), fields.at(i + 1), QLatin1Char(';')));
    if (i < fields.size())
        entries.append(makeEntry(fields.at(i), fields.at(i), QLatin1Char(',')));
    return entries;
}

bool IsFileInFilter(const QString &aFileName, const QString &aMask)
{
    return maskMatchesExtension(aMask, extensionOf(aFileName));
}

bool IsFileInFilterList(const QString &aFileName, const QStringList &aMasks)
{
    // The extension is taken once: a listing tries every name against every mask.
    const QStringView extension = extensionOf(aFileName);
    for (const QString &mask : aMasks) {
        if (maskMatchesExtension(mask, extension))
            return true;
    }
    return false;
}
