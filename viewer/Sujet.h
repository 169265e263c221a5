// Reading a certificate's subject as openssl prints it, and the fixed
// decoding table that turns its escapes into bytes of the ANSI code page.
#pragma once

#include <QByteArray>
#include <QList>

namespace visualiseur {

// The subject decoding: 284 replacements in a fixed order, each repeated
// until its key no longer occurs. Keys =XX and \xXX become the byte XX
// (upper-case hexadecimal only), "=A0" and "=?utf-8?Q?" are deleted.
QByteArray Charset_UTF8(const QByteArray& texte);

// One attribute=value component of a subject, the value decoded.
struct Composant {
    QByteArray attribut;
    QByteArray valeur;
};

// The subject line of `x509 -subject -nameopt compat` output: the text
// before "-----BEGIN", without "subject=", its optional blank and "/",
// and without its line end. Empty when the output holds no certificate.
QByteArray Sujet_Ligne(const QByteArray& sortie);
// Splits a subject line at each "/" that starts a new attribute=value
// component, and decodes each value with Charset_UTF8. Splitting first
// keeps a value such as "ABADIE" from eating the "=" before it.
QList<Composant> Sujet_Composants(const QByteArray& ligne);
// The decoded value of the first component named exactly attribut, or an
// empty text.
QByteArray Sujet_Attribut(const QList<Composant>& composants, const QByteArray& attribut);

} // namespace visualiseur
