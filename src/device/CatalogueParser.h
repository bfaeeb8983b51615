#pragma once

#include "device/MovieStore.h"
#include "device/TMovieInfo.h"
#include "device/TUlvoServer.h"

#include <rapidjson/document.h>

#include <QByteArray>
#include <QString>

// A device's catalogue: the body of movie_list.php, a JSON array of entries, turned into
// TMovieInfo records appended to the entry store.

// The text of a member's value: a string's text (escapes resolved); an integer's digits;
// any other number in general notation (15 significant digits, trailing zeros dropped,
// '.' as separator whatever the locale, "1E20"/"1.5E-7" outside 1E-4 <= |x| < 1E15, "INF"
// beyond the double range, "0" for any zero); null, true, false, an object or an array
// give "". A parsed value holds integers beyond 64 bits as doubles; parseCatalogue reads
// numbers as written and keeps all their digits.
QString jsonValueText(const rapidjson::Value &value);

// How many units past its end the parser reads in the buffer of the text it is given. A
// text whose buffer lacks that room is copied into one that has it.
constexpr qsizetype kCatalogueReadAhead = 8;

// Parses the wrapped text; for each element in order creates the entry (of server) and
// appends it to store (string = value text of "film_name"). Throws platform::PlatformError
// when the text is not exactly one JSON value, holds a NUL or begins with a byte order mark,
// or is nested more than 1000 levels deep, or when it is not an object whose first
// "ArrayData" is an array (in these cases nothing is added), or when an element is not an
// object or lacks one of the twelve members: the entries of the elements before it stay
// in the store. The records of everything else go with the failure. A catalogue whose records,
// their texts and the text still to read would hold more than about 720 MB is cut after its
// last whole element within that bound, as a cut-short answer is: its entries are added, then
// it throws. The first occurrence
// of a duplicated member name wins. Every valid JSON number has its value text, also one
// beyond the double range ("INF") or with hundreds of digits. "media_type" is
// strToIntDef(value text, 0). The text
// is parsed in place, so this overload copies it first; a caller that is done with the
// text passes it as an rvalue to the one below. The entries' texts share one buffer, cut
// down from the text's own to just their texts; it stays as long as any of them does.
void parseCatalogue(const QString &wrapped, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store);
void parseCatalogue(QString &&wrapped, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store);

// The whole road from a catalogue answer's body: the same entries, texts and failures as
// parseCatalogue(wrapCatalogue(decodeCatalogueBody(body))). A catalogue of the usual kind is
// read from the bytes in one pass, its texts decoded one by one, so that the body is never
// held beside its whole text; from the first element of another kind on, the text's road
// reads the rest. The bytes are taken over: those nobody else holds go back to the system as
// they are read.
void parseCatalogueBody(QByteArray &&body, const std::shared_ptr<TUlvoServer> &server, TMovieStore &store);

// A catalogue whose answer was cut short (a limit ended its download): the text is the
// answer's beginning wrapped by wrapCatalogueBeginning. The entries of the elements that
// arrived whole, up to the cut or to an element that fails, are added to store as
// parseCatalogue adds them; then it throws. Nothing is added when the text read up to the
// cut is no beginning of a catalogue.
void parseCatalogueBeginning(QString &&wrappedBeginning, const std::shared_ptr<TUlvoServer> &server,
                             TMovieStore &store);
