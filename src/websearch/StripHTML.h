#pragma once

#include <QStringList>
#include <QStringView>

// The picture addresses of a search page, in page order: for each occurrence of the key
// "ou":" the text after it up to and including the first ".jpg" that starts within 500
// characters. Where the nearest ".jpg" lies further away the entry repeats the previous
// one (empty at first); where none follows at all it is the next three characters.
// Nothing is unescaped. Linear in the page's length.
QStringList StripHTML(QStringView S);
