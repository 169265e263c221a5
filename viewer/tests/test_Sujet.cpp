// The subject decoding table and the reading of SN and GN from a subject.
#include "Sujet.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace visualiseur;

namespace {
// The fill constructor is given the length, so code 0 also yields an array of one byte.
QByteArray octet(int v)
{
    return QByteArray(1, char(v));
}
// Pads to two upper-case digits, so 10 gives "0A". The case matters, because "=e9" is expected to
// stay undecoded.
QByteArray hexa(int v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(2, '0');
}
} // namespace

TEST(Charset_UTF8, ExemplesDuTableau)
{
    struct Cas {
        QByteArray entree;
        QByteArray attendu;
    };
    // The output of one replacement can complete another key: "=3D41" becomes "=41", then "A". A
    // "\x" key does not feed an "=" key in this way, so "\x3D41" stops at "=41". A name that
    // begins like a code is taken for one: in "GN=CELINE" the "=CE" turns into a byte. The literal
    // "SN\xAB" "ADIE" is split because the escape would otherwise swallow the A and the D as hex
    // digits.
    const Cas cas[] = {
        {"=3D41", "A"},
        {"=3D3D", "="},
        {"=3D=3D41", "=A"},
        {"\\x3D41", "=41"},
        {"caf=E9", "caf\xE9"},
        {"caf\\xE9", "caf\xE9"},
        {"=C3=A9", "\xC3\xA9"},
        {"\\xC3\\xA9", "\\xC3\xA9"},
        {"=?utf-8?Q?Ren=C3=A9?=", "Ren\xC3\xA9?="},
        {"=A0x", "x"},
        {"\\xA0", "\\xA0"},
        {"=7B", "=7B"},
        {"=e9", "=e9"},
        {"GN=CELINE", "GN\xCELINE"},
        {"SN=ABADIE", "SN\xAB" "ADIE"},
        {"rien a changer", "rien a changer"},
        {"", ""},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(Charset_UTF8(c.entree), c.attendu) << c.entree.toStdString();
}

// Each key alone gives its byte, and each code the table lacks stays as it
// is given: a check of the written-out list against the codes it covers.
TEST(Charset_UTF8, ChaqueCleEtChaqueCodeAbsent)
{
    // The two sets differ: 0xC0 to 0xCF and 0xE0 to 0xFF decode after "=", but of these "\x" knows
    // just 0xE9. Neither set holds 0x7B or 0x7D, and 0xA0 is left to the loop, where "=A0"
    // vanishes and "\xA0" stays.
    QSet<int> egal, barre;
    for (int v = 0x20; v <= 0x7A; ++v)
        egal << v, barre << v;
    egal << 0x7C << 0x7E;
    barre << 0x7C << 0x7E;
    for (int v = 0xA1; v <= 0xB5; ++v)
        egal << v, barre << v;
    for (int v = 0xC0; v <= 0xCF; ++v)
        egal << v;
    for (int v = 0xE0; v <= 0xFF; ++v)
        egal << v;
    barre << 0xE9;
    for (int v = 0; v < 256; ++v) {
        const QByteArray e = "=" + hexa(v);
        const QByteArray x = "\\x" + hexa(v);
        if (v == 0xA0)
            EXPECT_EQ(Charset_UTF8(e), QByteArray());
        else
            EXPECT_EQ(Charset_UTF8(e), egal.contains(v) ? octet(v) : e) << e.toStdString();
        EXPECT_EQ(Charset_UTF8(x), barre.contains(v) ? octet(v) : x) << x.toStdString();
    }
    EXPECT_EQ(Charset_UTF8("a=?utf-8?Q?b"), "ab");
}

TEST(Charset_UTF8, LongTexteSansFin)
{
    // Every replacement shortens the text, so even a text made of keys
    // that rebuild keys ends; and fast.
    QByteArray t;
    // These keys leave 20000 equals signs before "41". The last one joins it as "=41" and becomes
    // "A", hence the 19999 expected below.
    for (int i = 0; i < 20000; ++i)
        t += "=3D";
    t += "41";
    EXPECT_EQ(Charset_UTF8(t), QByteArray(19999, '=') + "A");
}

TEST(Sujet, NomsLusParComposant)
{
    struct Cas {
        QByteArray sortie;
        QByteArray sn, gn;
    };
    const QByteArray pem = "\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    // A slash that does not introduce a "name=" part stays in the value, so "/SN=X/Y" gives "X/Y".
    // Values are expected undecoded, with their "\x" codes intact.
    const Cas cas[] = {
        {"subject=/C=FR/O=Test/CN=Jean Dupont/SN=DUPONT/GN=JEAN" + pem, "DUPONT", "JEAN"},
        {"subject= /C=FR/SN=DUPONT/GN=JEAN" + pem, "DUPONT", "JEAN"},
        {"subject=/SN=MARTIN/C=FR/GN=PAUL" + pem, "MARTIN", "PAUL"},
        {"subject=/GN=PAUL/SN=MARTIN/CN=x" + pem, "MARTIN", "PAUL"},
        {"subject=/C=FR/SN=ABADIE/GN=CAMILLE" + pem, "ABADIE", "CAMILLE"},
        {"subject=/C=FR/SN=FABRE/GN=C\\xC3\\x89LINE" + pem, "FABRE", "C\\xC3\\x89LINE"},
        {"subject=/CN=Ren\\xE9 Test/SN=REN\\xC9/GN=FA\\xCFZA" + pem, "REN\\xC9", "FA\\xCFZA"},
        {"subject=/C=FR/O=A/B/SN=X/Y" + pem, "X/Y", ""},
        {"subject=/C=FR/CN=sans noms" + pem, "", ""},
        {"subject=/C=FR/SN=DUPONT/GN=JEAN\r\n-----BEGIN", "DUPONT", "JEAN"},
        {"subject=/C=FR/SN=DUPONT/GN=JEAN\n", "", ""},  // no certificate after it
        {"", "", ""},
    };
    for (const Cas& c : cas) {
        const auto comp = Sujet_Composants(Sujet_Ligne(c.sortie));
        EXPECT_EQ(Sujet_Attribut(comp, "SN"), c.sn) << c.sortie.toStdString();
        EXPECT_EQ(Sujet_Attribut(comp, "GN"), c.gn) << c.sortie.toStdString();
    }
}

TEST(Sujet, LigneSansPrefixe)
{
    EXPECT_EQ(Sujet_Ligne("subject= /X=1/Y=2\r\n-----BEGIN CERTIFICATE-----\r\n"), "X=1/Y=2");
    EXPECT_EQ(Sujet_Ligne("subject=/SN=X\n-----BEGIN"), "SN=X");
}
