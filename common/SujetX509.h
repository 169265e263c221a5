// Reading a certificate's subject in openssl's one-line form
// ("x509 -subject -nameopt compat"): /C=FR/O=.../SN=.../GN=...
//
// In that form openssl writes a "/" or a "+" that belongs to a value with a
// backslash before it, joins the attributes of one multi-valued name entry
// with "+", writes each byte outside printable ASCII as \xHH, and writes
// every other byte, a backslash included, as it is. A value's bytes are
// whatever its string type holds: UTF-8, Latin-1 (T61String), UTF-16 or
// UCS-4, with no mark of which.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace commun {

// One attribute=value component of a subject, both as openssl wrote them.
struct Composant {
    QByteArray attribut;
    QByteArray valeur;
};

// The subject line of openssl's x509 output: the text before "-----BEGIN",
// without "subject=", its optional blank and "/", and without its line end.
// Empty when the output holds no certificate.
QByteArray Sujet_Ligne(const QByteArray& sortie);

// The components of a subject line, split at each "/" and "+" that no
// backslash escapes; a value keeps its escapes.
QList<Composant> Sujet_Composants(const QByteArray& ligne);

// The value (as written) of the first component whose attribute is exactly
// attribut, or an empty text.
QByteArray Sujet_Attribut(const QList<Composant>& composants, const QByteArray& attribut);

// The bytes a value as written holds: each \xHH becomes its byte, "\/" and
// "\+" their character, any other byte stays.
QByteArray Sujet_Octets(const QByteArray& valeur);

// The text a value as written holds: its bytes read as UCS-4 or UTF-16 (big
// endian, the UniversalString and BMPString forms) when they hold NUL bytes
// and read cleanly so, else as UTF-8 when they are valid UTF-8, else as
// Windows-1252.
QString Sujet_Texte(const QByteArray& valeur);

} // namespace commun
