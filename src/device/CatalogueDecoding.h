#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

// A catalogue's body bytes turned into the answer text the parser reads (CatalogueParser).

// Body bytes -> answer text. The device's text is UTF-8 that was encoded twice (its UTF-8
// bytes read as Windows-1252 and encoded again), so the body is decoded as UTF-8, taken
// back to the single-byte code page and decoded as UTF-8 again. Where the bytes of that
// second step are not valid UTF-8 (a catalogue sent as plain UTF-8), or a character has
// no byte in the code page, the first decoding's text stays, so plain UTF-8 keeps its
// accents. Bytes that are not UTF-8 at all become U+FFFD; a leading byte order mark stays
// a character. U+0080..U+009F count as the bytes 0x80..0x9F, so text encoded twice
// through Latin-1 comes back as well.
QString decodeCatalogueBody(const QByteArray &body);
// The same for bytes that are not needed afterwards: body is left empty, and on the way the
// pages of the bytes already decoded go back to the system, so that a body of hundreds of
// megabytes and its text (twice its size) are not held whole together.
QString decodeCatalogueBody(QByteArray &&body);
// The same, decoding pieces of about pieceBytes one after the other (the result does not
// depend on it); for tests.
QString decodeCatalogueBodyInPieces(const QByteArray &body, qsizetype pieceBytes);

// "{ \"ArrayData\":" + answer + " }"
QString wrapCatalogue(const QString &answer);
// The same, reusing the answer's buffer: a text from decodeCatalogueBody has room for the
// wrap, so a catalogue of many megabytes is not copied again.
QString wrapCatalogue(QString &&answer);
// The wrap's beginning only, for an answer that was cut short: "{ \"ArrayData\":" + answer.
QString wrapCatalogueBeginning(QString &&answerBeginning);

// For a reader that takes the body's texts one at a time: the decoder decodeCatalogueBody
// uses, and both decodings of bytes that begin the body or follow a 7-bit byte and end with
// a 7-bit byte or at the body's end, written at out (at most one unit per byte); returns the
// end of what was written. A body decoded in such parts gives the text decodeCatalogueBody
// gives.
QStringDecoder catalogueBodyDecoder();
QChar *decodeCatalogueBytes(QStringDecoder &decoder, const char *bytes, qsizetype n, QChar *out);
