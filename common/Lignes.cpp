/*
 * Splits text into lines and rewrites line ends as CR LF. The byte functions advance through
 * Ligne_Suivante, directly or by way of Lignes_Parcourt, moving to each returned suite until fin;
 * the QString list applies the same rules by index. Lignes_CRLF cuts at the first NUL before it
 * calls Lignes_CRLF_Ajoute, which looks for none.
 */
#include "Lignes.h"

#include <cstring>

namespace commun {

Ligne Ligne_Suivante(const char* p, const char* fin)
{
    // memchr is much faster than a loop over each byte on long texts.
    const char* e = static_cast<const char*>(std::memchr(p, '\n', size_t(fin - p)));
    if (!e)
        e = fin;
    // Searching only the bytes before the LF finds whichever end comes first: in "a\rb\n" the CR
    // at 1 wins over the LF at 3.
    if (const void* cr = std::memchr(p, '\r', size_t(e - p)))
        e = static_cast<const char*>(cr);
    Ligne l{p, e - p, e};
    if (e < fin) {
        l.suite = e + 1;
        if (*e == '\r' && e + 1 < fin && e[1] == '\n')
            ++l.suite;
    }
    return l;
}

void Lignes_CRLF_Ajoute(QByteArray& r, const char* p, const char* fin)
{
    // Room for one added byte per 32, plus a last CR LF; text with many short lines may still make
    // append reallocate.
    r.reserve(r.size() + (fin - p) + (fin - p) / 32 + 2);
    Lignes_Parcourt(p, fin, [&r](const char* d, qsizetype n) { r.append(d, n); });
}

QByteArray Lignes_CRLF(const QByteArray& texte)
{
    const qsizetype nul = texte.indexOf('\0');
    const char* d = texte.constData();
    const qsizetype n = nul < 0 ? texte.size() : nul;
    // Already lines ended by CR LF: the text shared as it stands.
    bool normal = n == 0 || (n >= 2 && d[n - 2] == '\r' && d[n - 1] == '\n');
    for (const char* p = d; normal && p < d + n;) {
        const Ligne l = Ligne_Suivante(p, d + n);
        // Only CR LF spans 2 bytes: "a\nb\r\n" passes the test of its last two bytes but fails
        // here, with 1.
        normal = l.suite - (l.debut + l.taille) == 2;
        p = l.suite;
    }
    if (normal)
        return nul < 0 ? texte : texte.left(n);
    QByteArray r;
    Lignes_CRLF_Ajoute(r, d, d + n);
    return r;
}

QList<QByteArray> Lignes_Liste(const QByteArray& texte)
{
    QList<QByteArray> lignes;
    const qsizetype nul = texte.indexOf('\0');
    const char* p = texte.constData();
    const char* fin = p + (nul < 0 ? texte.size() : nul);
    while (p < fin) {
        const Ligne l = Ligne_Suivante(p, fin);
        lignes.append(QByteArray(l.debut, l.taille));
        p = l.suite;
    }
    return lignes;
}

QStringList Lignes_Liste(const QString& texte)
{
    QStringList lignes;
    const qsizetype nul = texte.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? texte.size() : nul;
    qsizetype debut = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texte.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lignes.append(texte.mid(debut, i - debut));
        // Without this skip, "a\r\nb" would give an empty line between "a" and "b".
        if (c == QLatin1Char('\r') && i + 1 < n && texte.at(i + 1) == QLatin1Char('\n'))
            ++i;
        debut = i + 1;
    }
    if (debut < n)
        lignes.append(texte.mid(debut, n - debut));
    return lignes;
}

} // namespace commun
