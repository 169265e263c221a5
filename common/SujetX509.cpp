/*
 * Takes the subject line out of a tool's output, splits it into attribute and value pairs, and
 * turns a value into readable text. Sujet_Ligne isolates the line, Sujet_Composants cuts it while
 * leaving escapes in place, and Sujet_Attribut picks a raw value. Sujet_Texte then has
 * Sujet_Octets undo the escapes and guesses the encoding from the bytes. Escapes must stay until
 * after the cut, or a "/" inside a value would split it.
 */
#include "SujetX509.h"

#include "MedOutil.h"
#include "Plateforme.h"

#include <QStringDecoder>

namespace commun {

namespace {

// Refuses control characters, tab and line feed included, as well as surrogates; the wide decoders
// use that to reject bytes in another encoding.
bool lettreNormale(char32_t u)
{
    return u >= 0x20 && !(u >= 0x7F && u < 0xA0) && !(u >= 0xD800 && u <= 0xDFFF) && u <= 0x10FFFF;
}

// Big-endian code units of n bytes each; false when one of them is not a
// character a name can hold (NUL, control, lone surrogate, out of range).
bool ucs4(const QByteArray& o, QString* texte)
{
    if (o.isEmpty() || o.size() % 4 != 0)
        return false;
    QString t;
    for (qsizetype i = 0; i < o.size(); i += 4) {
        // The uchar casts prevent sign extension: 00 00 00 E9 must give U+00E9, not FFFFFFE9.
        const char32_t u = (char32_t(uchar(o[i])) << 24) | (char32_t(uchar(o[i + 1])) << 16)
            | (char32_t(uchar(o[i + 2])) << 8) | char32_t(uchar(o[i + 3]));
        if (!lettreNormale(u))
            return false;
        t += QString::fromUcs4(&u, 1);
    }
    *texte = t;
    return true;
}

// Big-endian too; the output is written only on success. A valid pair is taken whole, D8 3D DE 00
// giving U+1F600, while a lone surrogate falls through to lettreNormale and is refused.
bool utf16(const QByteArray& o, QString* texte)
{
    if (o.isEmpty() || o.size() % 2 != 0)
        return false;
    QString t;
    for (qsizetype i = 0; i < o.size(); i += 2) {
        const char16_t u = char16_t((uchar(o[i]) << 8) | uchar(o[i + 1]));
        if (QChar::isHighSurrogate(u) && i + 3 < o.size()) {
            const char16_t v = char16_t((uchar(o[i + 2]) << 8) | uchar(o[i + 3]));
            if (QChar::isLowSurrogate(v)) {
                t += QChar(u);
                t += QChar(v);
                i += 2;
                continue;
            }
        }
        if (!lettreNormale(u))
            return false;
        t += QChar(u);
    }
    *texte = t;
    return true;
}

} // namespace

QByteArray Sujet_Ligne(const QByteArray& sortie)
{
    const qsizetype debut = sortie.indexOf("-----BEGIN");
    if (debut < 0)
        return QByteArray();
    QByteArray ligne = sortie.left(debut);
    const qsizetype s = ligne.indexOf("subject=");
    if (s >= 0) {
        // Skips the 8 characters of "subject=", then at most one blank and one "/". That "/" would
        // otherwise give an empty first component: "subject= /C=FR/O=X" becomes "C=FR/O=X".
        qsizetype fin = s + 8;
        if (fin < ligne.size() && ligne.at(fin) == ' ')
            ++fin;
        if (fin < ligne.size() && ligne.at(fin) == '/')
            ++fin;
        ligne.remove(s, fin - s);
    }
    const qsizetype finLigne = ligne.indexOf('\n');
    if (finLigne >= 0)
        ligne.truncate(finLigne);
    while (ligne.endsWith('\r'))
        ligne.chop(1);
    return ligne;
}

QList<Composant> Sujet_Composants(const QByteArray& ligne)
{
    QList<Composant> composants;
    if (ligne.isEmpty())
        return composants;
    QByteArray morceau;
    const auto ferme = [&] {
        Composant c;
        // Only the first "=" separates, so a value may hold others. A piece without one becomes a
        // value with an empty attribute.
        const qsizetype egal = morceau.indexOf('=');
        if (egal < 0) {
            c.valeur = morceau;
        } else {
            c.attribut = morceau.left(egal);
            c.valeur = morceau.mid(egal + 1);
        }
        composants << c;
        morceau.clear();
    };
    for (qsizetype i = 0; i < ligne.size(); ++i) {
        const char c = ligne.at(i);
        // A backslash is written as it is, so in "\\/" the second one
        // escapes the "/": a "/" or "+" right after a backslash is the
        // value's own, whatever comes before.
        if (c == '\\' && i + 1 < ligne.size() && (ligne.at(i + 1) == '/' || ligne.at(i + 1) == '+')) {
            morceau += c;
            morceau += ligne.at(++i);
        } else if (c == '/' || c == '+') {
            ferme();
        } else {
            morceau += c;
        }
    }
    // The last piece has no separator after it. A line ending in "/" therefore gives a final empty
    // component.
    ferme();
    return composants;
}

// The first match wins and case counts. An absent attribute and an empty value both come back
// empty.
QByteArray Sujet_Attribut(const QList<Composant>& composants, const QByteArray& attribut)
{
    for (const Composant& c : composants) {
        if (c.attribut == attribut)
            return c.valeur;
    }
    return QByteArray();
}

QByteArray Sujet_Octets(const QByteArray& valeur)
{
    QByteArray octets;
    octets.reserve(valeur.size());
    for (qsizetype i = 0; i < valeur.size(); ++i) {
        const char c = valeur.at(i);
        // Needs the four characters of \xHH within the value: \xC3\xA9 gives the two bytes C3 A9.
        // When the result is negative, the backslash is copied like any other byte.
        const int octet = c == '\\' && i + 3 < valeur.size() && valeur.at(i + 1) == 'x'
            ? Octet_Hexa(valeur.at(i + 2), valeur.at(i + 3))
            : -1;
        if (c == '\\' && i + 1 < valeur.size() && (valeur.at(i + 1) == '/' || valeur.at(i + 1) == '+')) {
            octets += valeur.at(++i);
        } else if (octet >= 0) {
            octets += char(octet);
            i += 3;
        } else {
            octets += c;
        }
    }
    return octets;
}

QString Sujet_Texte(const QByteArray& valeur)
{
    const QByteArray octets = Sujet_Octets(valeur);
    // Four-byte units are tried first, and two-byte text seldom passes for them: 00 41 00 42 would
    // be 0x00410042, beyond 0x10FFFF, so it is refused and then read as "AB".
    QString texte;
    // No name written in UTF-8 or Latin-1 holds a NUL byte; the wide forms
    // hold one in every character of the Latin alphabets.
    if (octets.contains('\0') && (ucs4(octets, &texte) || utf16(octets, &texte)))
        return texte;
    // Stateless makes a sequence cut short at the end an error instead of keeping it for a next
    // call. A lone E9 thus fails here and is read as "é" by Ansi_Texte.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    texte = utf8.decode(octets);
    // The error state is known only once the assignment above has done the conversion.
    if (!utf8.hasError())
        return texte;
    return Ansi_Texte(octets);
}

} // namespace commun
