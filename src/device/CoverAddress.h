#pragma once

#include <QString>

// Where an entry's cover picture is asked for: the covers' folder of the entry's device.

// "http://" + address + "/ulvo/img/repo/norm/" + picture name, percent-encoded (so only
// the name can change).
QString coverUrl(const QString &address, const QString &imageName);

// True when the picture name holds a "." or ".." segment between "/" or "\" separators,
// also once percent-encoding (%2e, %2f, %5c, in either case, nested as %252e) is undone; a
// name still encoded after four rounds of decoding counts as one too. A server that
// resolves dot segments would serve such a name from outside the covers' folder, so it is
// not asked for at all.
bool hasDotSegment(const QString &imageName);
