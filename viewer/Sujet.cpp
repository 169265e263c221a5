#include "Sujet.h"

#include <iterator>

namespace visualiseur {

namespace {

struct Remplacement {
    QByteArrayView cle;
    QByteArrayView valeur;
};

// The table in its order of application. It is a list, not a rule: some
// keys stand twice, some codes are missing, and the order matters because
// a replacement can make the text of a later key.
constexpr Remplacement kTable[] = {
    {"=B0", "\xB0"}, {"=E9", "\xE9"}, {"=3D", "\x3D"}, {"=20", "\x20"}, {"=21", "\x21"}, {"=22", "\x22"},
    {"=23", "\x23"}, {"=24", "\x24"}, {"=25", "\x25"}, {"=26", "\x26"}, {"=27", "\x27"}, {"=28", "\x28"},
    {"=29", "\x29"}, {"=2A", "\x2A"}, {"=2B", "\x2B"}, {"=2C", "\x2C"}, {"=2D", "\x2D"}, {"=2E", "\x2E"},
    {"=2F", "\x2F"}, {"=30", "\x30"}, {"=31", "\x31"}, {"=32", "\x32"}, {"=33", "\x33"}, {"=34", "\x34"},
    {"=35", "\x35"}, {"=36", "\x36"}, {"=37", "\x37"}, {"=38", "\x38"}, {"=39", "\x39"}, {"=3A", "\x3A"},
    {"=3B", "\x3B"}, {"=3C", "\x3C"}, {"=3D", "\x3D"}, {"=3E", "\x3E"}, {"=3F", "\x3F"}, {"=40", "\x40"},
    {"=41", "\x41"}, {"=42", "\x42"}, {"=43", "\x43"}, {"=44", "\x44"}, {"=45", "\x45"}, {"=46", "\x46"},
    {"=47", "\x47"}, {"=48", "\x48"}, {"=49", "\x49"}, {"=4A", "\x4A"}, {"=4B", "\x4B"}, {"=4C", "\x4C"},
    {"=4D", "\x4D"}, {"=4E", "\x4E"}, {"=4F", "\x4F"}, {"=50", "\x50"}, {"=51", "\x51"}, {"=52", "\x52"},
    {"=53", "\x53"}, {"=54", "\x54"}, {"=55", "\x55"}, {"=56", "\x56"}, {"=57", "\x57"}, {"=58", "\x58"},
    {"=59", "\x59"}, {"=5A", "\x5A"}, {"=5B", "\x5B"}, {"=5C", "\x5C"}, {"=5D", "\x5D"}, {"=5E", "\x5E"},
    {"=5F", "\x5F"}, {"=60", "\x60"}, {"=61", "\x61"}, {"=62", "\x62"}, {"=63", "\x63"}, {"=64", "\x64"},
    {"=65", "\x65"}, {"=66", "\x66"}, {"=67", "\x67"}, {"=68", "\x68"}, {"=69", "\x69"}, {"=6A", "\x6A"},
    {"=6B", "\x6B"}, {"=6C", "\x6C"}, {"=6D", "\x6D"}, {"=6E", "\x6E"}, {"=6F", "\x6F"}, {"=70", "\x70"},
    {"=71", "\x71"}, {"=72", "\x72"}, {"=73", "\x73"}, {"=74", "\x74"}, {"=75", "\x75"}, {"=76", "\x76"},
    {"=77", "\x77"}, {"=78", "\x78"}, {"=79", "\x79"}, {"=7A", "\x7A"}, {"=7C", "\x7C"}, {"=7E", "\x7E"},
    {"=A0", ""}, {"=A1", "\xA1"}, {"=A2", "\xA2"}, {"=A3", "\xA3"}, {"=A4", "\xA4"}, {"=A5", "\xA5"},
    {"=A6", "\xA6"}, {"=A7", "\xA7"}, {"=A8", "\xA8"}, {"=A9", "\xA9"}, {"=AA", "\xAA"}, {"=AB", "\xAB"},
    {"=AC", "\xAC"}, {"=AD", "\xAD"}, {"=AE", "\xAE"}, {"=AF", "\xAF"}, {"=B0", "\xB0"}, {"=B1", "\xB1"},
    {"=B2", "\xB2"}, {"=B3", "\xB3"}, {"=B4", "\xB4"}, {"=B5", "\xB5"}, {"=C0", "\xC0"}, {"=C1", "\xC1"},
    {"=C2", "\xC2"}, {"=C3", "\xC3"}, {"=C4", "\xC4"}, {"=C5", "\xC5"}, {"=C6", "\xC6"}, {"=C7", "\xC7"},
    {"=C8", "\xC8"}, {"=C9", "\xC9"}, {"=CA", "\xCA"}, {"=CB", "\xCB"}, {"=CC", "\xCC"}, {"=CD", "\xCD"},
    {"=CE", "\xCE"}, {"=CF", "\xCF"}, {"=E0", "\xE0"}, {"=E1", "\xE1"}, {"=E2", "\xE2"}, {"=E3", "\xE3"},
    {"=E4", "\xE4"}, {"=E5", "\xE5"}, {"=E6", "\xE6"}, {"=E7", "\xE7"}, {"=E8", "\xE8"}, {"=E9", "\xE9"},
    {"=EA", "\xEA"}, {"=EB", "\xEB"}, {"=EC", "\xEC"}, {"=ED", "\xED"}, {"=EE", "\xEE"}, {"=EF", "\xEF"},
    {"=F0", "\xF0"}, {"=F1", "\xF1"}, {"=F2", "\xF2"}, {"=F3", "\xF3"}, {"=F4", "\xF4"}, {"=F5", "\xF5"},
    {"=F6", "\xF6"}, {"=F7", "\xF7"}, {"=F8", "\xF8"}, {"=F9", "\xF9"}, {"=FA", "\xFA"}, {"=FB", "\xFB"},
    {"=FC", "\xFC"}, {"=FD", "\xFD"}, {"=FE", "\xFE"}, {"=FF", "\xFF"}, {"=?utf-8?Q?", ""}, {"\\xB0", "\xB0"},
    {"\\xE9", "\xE9"}, {"\\x3D", "\x3D"}, {"\\x20", "\x20"}, {"\\x21", "\x21"}, {"\\x22", "\x22"}, {"\\x23", "\x23"},
    {"\\x24", "\x24"}, {"\\x25", "\x25"}, {"\\x26", "\x26"}, {"\\x27", "\x27"}, {"\\x28", "\x28"}, {"\\x29", "\x29"},
    {"\\x2A", "\x2A"}, {"\\x2B", "\x2B"}, {"\\x2C", "\x2C"}, {"\\x2D", "\x2D"}, {"\\x2E", "\x2E"}, {"\\x2F", "\x2F"},
    {"\\x30", "\x30"}, {"\\x31", "\x31"}, {"\\x32", "\x32"}, {"\\x33", "\x33"}, {"\\x34", "\x34"}, {"\\x35", "\x35"},
    {"\\x36", "\x36"}, {"\\x37", "\x37"}, {"\\x38", "\x38"}, {"\\x39", "\x39"}, {"\\x3A", "\x3A"}, {"\\x3B", "\x3B"},
    {"\\x3C", "\x3C"}, {"\\x3D", "\x3D"}, {"\\x3E", "\x3E"}, {"\\x3F", "\x3F"}, {"\\x40", "\x40"}, {"\\x41", "\x41"},
    {"\\x42", "\x42"}, {"\\x43", "\x43"}, {"\\x44", "\x44"}, {"\\x45", "\x45"}, {"\\x46", "\x46"}, {"\\x47", "\x47"},
    {"\\x48", "\x48"}, {"\\x49", "\x49"}, {"\\x4A", "\x4A"}, {"\\x4B", "\x4B"}, {"\\x4C", "\x4C"}, {"\\x4D", "\x4D"},
    {"\\x4E", "\x4E"}, {"\\x4F", "\x4F"}, {"\\x50", "\x50"}, {"\\x51", "\x51"}, {"\\x52", "\x52"}, {"\\x53", "\x53"},
    {"\\x54", "\x54"}, {"\\x55", "\x55"}, {"\\x56", "\x56"}, {"\\x57", "\x57"}, {"\\x58", "\x58"}, {"\\x59", "\x59"},
    {"\\x5A", "\x5A"}, {"\\x5B", "\x5B"}, {"\\x5C", "\x5C"}, {"\\x5D", "\x5D"}, {"\\x5E", "\x5E"}, {"\\x5F", "\x5F"},
    {"\\x60", "\x60"}, {"\\x61", "\x61"}, {"\\x62", "\x62"}, {"\\x63", "\x63"}, {"\\x64", "\x64"}, {"\\x65", "\x65"},
    {"\\x66", "\x66"}, {"\\x67", "\x67"}, {"\\x68", "\x68"}, {"\\x69", "\x69"}, {"\\x6A", "\x6A"}, {"\\x6B", "\x6B"},
    {"\\x6C", "\x6C"}, {"\\x6D", "\x6D"}, {"\\x6E", "\x6E"}, {"\\x6F", "\x6F"}, {"\\x70", "\x70"}, {"\\x71", "\x71"},
    {"\\x72", "\x72"}, {"\\x73", "\x73"}, {"\\x74", "\x74"}, {"\\x75", "\x75"}, {"\\x76", "\x76"}, {"\\x77", "\x77"},
    {"\\x78", "\x78"}, {"\\x79", "\x79"}, {"\\x7A", "\x7A"}, {"\\x7C", "\x7C"}, {"\\x7E", "\x7E"}, {"\\xA1", "\xA1"},
    {"\\xA2", "\xA2"}, {"\\xA3", "\xA3"}, {"\\xA4", "\xA4"}, {"\\xA5", "\xA5"}, {"\\xA6", "\xA6"}, {"\\xA7", "\xA7"},
    {"\\xA8", "\xA8"}, {"\\xA9", "\xA9"}, {"\\xAA", "\xAA"}, {"\\xAB", "\xAB"}, {"\\xAC", "\xAC"}, {"\\xAD", "\xAD"},
    {"\\xAE", "\xAE"}, {"\\xAF", "\xAF"}, {"\\xB0", "\xB0"}, {"\\xB1", "\xB1"}, {"\\xB2", "\xB2"}, {"\\xB3", "\xB3"},
    {"\\xB4", "\xB4"}, {"\\xB5", "\xB5"},
};

// Stops the build when a row is added or lost by accident; a deliberate change of the table must
// change this number too.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 284);

// The keys starting with "=" come first, then those starting with a
// backslash.
constexpr qsizetype Premiere_Barre = 167;
static_assert(kTable[Premiere_Barre - 1].cle[0] == '=' && kTable[Premiere_Barre].cle[0] == '\\');

// Replaces every occurrence of cle, searching again after each replacement
// from the first position where the new byte can start a new occurrence:
// the same result as searching again from the start, without the quadratic
// cost.
bool Remplace(QByteArray& texte, QByteArrayView cle, QByteArrayView valeur)
{
    bool fait = false;
    qsizetype depuis = 0;
    for (;;) {
        const qsizetype pos = texte.indexOf(cle, depuis);
        if (pos < 0)
            return fait;
        texte.replace(pos, cle.size(), valeur);
        fait = true;
        depuis = qMax<qsizetype>(0, pos - cle.size() + 1);
    }
}

// Applies the keys from debut to fin, which all start with the character
// tete, in their order. None can occur while the text lacks tete: the pass
// is skipped, or ends, once the text holds none.
void Passe(QByteArray& texte, const Remplacement* debut, const Remplacement* fin, char tete)
{
    if (!texte.contains(tete))
        return;
    for (const Remplacement* r = debut; r != fin; ++r) {
        if (Remplace(texte, r->cle, r->valeur) && !texte.contains(tete))
            return;
    }
}

} // namespace

QByteArray Charset_UTF8(const QByteArray& texte)
{
    // Each pass sees the text as the one before left it: a backslash made
    // by "=5C" is decoded by the second pass, as the table's order wants.
    QByteArray w = texte;
    Passe(w, std::begin(kTable), std::begin(kTable) + Premiere_Barre, '=');
    Passe(w, std::begin(kTable) + Premiere_Barre, std::end(kTable), '\\');
    return w;
}

QString Sujet_Nom(const QList<commun::Composant>& composants, const QByteArray& attribut)
{
    return commun::Sujet_Texte(Charset_UTF8(commun::Sujet_Attribut(composants, attribut)));
}

} // namespace visualiseur
