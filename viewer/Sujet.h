// The fixed decoding table that turns the escapes of a certificate's subject
// into bytes, and the names the window shows.
#pragma once

#include "SujetX509.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace visualiseur {

// The subject decoding: 284 replacements in a fixed order, each repeated
// until its key no longer occurs. Keys =XX and \xXX become the byte XX
// (upper-case hexadecimal only), "=A0" and "=?utf-8?Q?" are deleted.
QByteArray Charset_UTF8(const QByteArray& texte);

// The text of a subject's attribute (the first of that name, see
// commun::Sujet_Composants) as the window shows it: the value decoded with
// Charset_UTF8, then its bytes read as text (commun::Sujet_Texte).
QString Sujet_Nom(const QList<commun::Composant>& composants, const QByteArray& attribut);

} // namespace visualiseur
