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
    const Cas cas[] = {
        {"=3D41", "A"},
        {"=3D3D", "="},
        {"=3D=3D41", "=A"},
        {"\\x3D41", "=41"},
        // A backslash made by the "=" keys starts a key of the later ones;
        // one made by those comes too late for the keys before it.
        {"=5Cx41", "A"},
        {"\\x5Cx41", "\\x41"},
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

// The names as the window shows them: the table's decoding, then the bytes
// as the text they are. The reading of the line itself is commun's.
TEST(Sujet, NomsAffiches)
{
    struct Cas {
        QByteArray ligne;
        QString sn, gn;
    };
    const Cas cas[] = {
        {"C=FR/SN=ABADIE/GN=CAMILLE", QStringLiteral("ABADIE"), QStringLiteral("CAMILLE")},
        {"C=FR/SN=LEF\\xC3\\x88VRE/GN=H\\xC3\\xA9l\\xC3\\xA8ne", QStringLiteral("LEFÈVRE"),
         QStringLiteral("Hélène")},
        {"C=FR/SN=REN\\xC9/GN=FA\\xCFZA", QStringLiteral("RENÉ"), QStringLiteral("FAÏZA")},
        {"C=FR/SN=\\x00\\xC9\\x00L\\x00I\\x00S\\x00E/GN=caf=E9", QStringLiteral("ÉLISE"), QStringLiteral("café")},
        {"C=FR/SN=MARTIN\\/GN=PIERRE", QStringLiteral("MARTIN/GN=PIERRE"), QString()},
    };
    for (const Cas& c : cas) {
        const auto comp = commun::Sujet_Composants(c.ligne);
        EXPECT_EQ(Sujet_Nom(comp, "SN"), c.sn) << c.ligne.constData();
        EXPECT_EQ(Sujet_Nom(comp, "GN"), c.gn) << c.ligne.constData();
    }
}
