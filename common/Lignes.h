// Text read as lines, as every format of the suite reads it: a line ends
// at CR, LF or CR LF, and reading stops at the first NUL byte. Written as
// lines, every line ends with CR LF.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace commun {

// The next line of [p, fin): where it starts, its length without its line
// end, and where the line after it starts (fin for the last one).
struct Ligne {
    const char* debut = nullptr;
    qsizetype taille = 0;
    const char* suite = nullptr;
};
Ligne Ligne_Suivante(const char* p, const char* fin);

// Hands out the lines of [p, fin), each followed by CR LF, to
// ecrit(data, size): runs of lines already ended by CR LF go out as they
// stand, so that a large text is neither copied nor handled line by line.
// No NUL rule: the caller gives the range.
template <typename Ecrit>
void Lignes_Parcourt(const char* p, const char* fin, Ecrit&& ecrit)
{
    const char* suite = p;
    while (p < fin) {
        const Ligne l = Ligne_Suivante(p, fin);
        p = l.suite;
        const char* finLigne = l.debut + l.taille;
        if (p - finLigne == 2)
            continue;
        ecrit(suite, finLigne - suite);
        ecrit("\r\n", 2);
        suite = p;
    }
    ecrit(suite, p - suite);
}

// The text read as lines and each line followed by CR LF: "a\rb\nc" gives
// "a\r\nb\r\nc\r\n"; the text up to its first NUL.
QByteArray Lignes_CRLF(const QByteArray& texte);
// The lines of [p, fin), each followed by CR LF, appended to r.
void Lignes_CRLF_Ajoute(QByteArray& r, const char* p, const char* fin);

// The lines of a text, without their line ends; a final line end adds no
// line ("a\n" and "a" give one line, "" none, "\n" one empty line).
QList<QByteArray> Lignes_Liste(const QByteArray& texte);
QStringList Lignes_Liste(const QString& texte);
inline QList<QByteArray> Lignes_Liste(const char* texte) { return Lignes_Liste(QByteArray(texte)); }

} // namespace commun
