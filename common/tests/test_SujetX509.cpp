// The subject reading on the lines openssl writes for real certificates:
// values that hold "/", "+" or backslashes, multi-valued entries, and the
// string types a name can be written in.
#include "SujetX509.h"

#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace commun;
using namespace tavtest;

namespace {

// A self-signed certificate of this subject (-subj form, UTF-8) whose
// strings are of the types the mask allows; the subject line of its x509
// output as the programs read it.
QByteArray Ligne_Certificat(const QString& dossier, int n, const QString& sujet, const QByteArray& masque,
                            bool multiple)
{
    const QString base = dossier + QStringLiteral("/c%1").arg(n);
    Ecrit(base + QStringLiteral(".cnf"), "[req]\ndistinguished_name=dn\nstring_mask=" + masque + "\n[dn]\n");
    QStringList a = {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"),
                     QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                     QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"), QStringLiteral("-utf8"),
                     QStringLiteral("-config"), base + QStringLiteral(".cnf"), QStringLiteral("-keyout"),
                     base + QStringLiteral(".key"), QStringLiteral("-out"), base + QStringLiteral(".pem"),
                     QStringLiteral("-subj"), sujet};
    if (multiple)
        a << QStringLiteral("-multivalue-rdn");
    Openssl(a);
    return Sujet_Ligne(Openssl({QStringLiteral("x509"), QStringLiteral("-subject"), QStringLiteral("-nameopt"),
                                QStringLiteral("compat"), QStringLiteral("-in"), base + QStringLiteral(".pem")}));
}

} // namespace

TEST(SujetX509, CertificatsReels)
{
    struct Cas {
        const char* sujet; // as req -subj reads it: "\/" and "\+" are a value's own
        QByteArray masque;
        QByteArray attribut;
        const char* attendu;
        bool multiple = false;
    };
    const Cas cas[] = {
        // Names hidden inside other values never win over the real ones.
        {"/C=FR/O=ACME\\/SN=DURAND/OU=Service\\/GN=PIERRE/CN=0751234567/SN=MARTIN/GN=ALICE", "utf8only", "SN",
         "MARTIN"},
        {"/C=FR/O=ACME\\/SN=DURAND/OU=Service\\/GN=PIERRE/CN=0751234567/SN=MARTIN/GN=ALICE", "utf8only", "GN",
         "ALICE"},
        {"/C=FR/O=ACME\\/SN=DURAND/OU=Service\\/GN=PIERRE/CN=0751234567/SN=MARTIN/GN=ALICE", "utf8only", "O",
         "ACME/SN=DURAND"},
        {"/C=FR/CN=X\\/SN=DURAND\\/GN=PIERRE/SN=MARTIN/GN=ALICE", "utf8only", "SN", "MARTIN"},
        {"/C=FR/SN=MARTIN\\/GN=PIERRE/GN=ALICE", "utf8only", "SN", "MARTIN/GN=PIERRE"},
        {"/C=FR/SN=MARTIN\\/GN=PIERRE/GN=ALICE", "utf8only", "GN", "ALICE"},
        {"/C=FR/SN=MARTIN\\/GN=PIERRE", "utf8only", "GN", ""},
        // openssl writes a backslash as it is, so "A\" then an escaped "/"
        // is "A\\/": the "/" stays the value's.
        {"/C=FR/O=A\\\\\\/SN=DURAND/SN=MARTIN", "utf8only", "SN", "MARTIN"},
        {"/C=FR/O=A\\\\\\/SN=DURAND/SN=MARTIN", "utf8only", "O", "A\\/SN=DURAND"},
        {"/C=FR/O=Back\\\\slash/SN=MARTIN", "utf8only", "O", "Back\\slash"},
        {"/C=FR/O=A\\+SN=DURAND/SN=MARTIN", "utf8only", "SN", "MARTIN"},
        {"/C=FR/O=A\\+SN=DURAND/SN=MARTIN", "utf8only", "O", "A+SN=DURAND"},
        // A multi-valued entry: its SN is the certificate's own.
        {"/C=FR/CN=0751234567+SN=MARTIN/GN=ALICE", "utf8only", "SN", "MARTIN", true},
        {"/C=FR/CN=0751234567+SN=MARTIN/GN=ALICE", "utf8only", "CN", "0751234567", true},
        // The string types.
        {"/C=FR/SN=LEFÈVRE/GN=Hélène", "utf8only", "SN", "LEFÈVRE"},
        {"/C=FR/SN=LEFÈVRE/GN=Hélène", "utf8only", "GN", "Hélène"},
        {"/C=FR/SN=ŒUVRE/GN=Zoë", "utf8only", "SN", "ŒUVRE"},
        {"/C=FR/SN=ÉLISE/GN=ANNE", "MASK:0x800", "SN", "ÉLISE"},
        {"/C=FR/SN=ÉLISE/GN=ANNE", "MASK:0x800", "GN", "ANNE"},
        {"/C=FR/SN=ŒUVRE/GN=Zoë", "MASK:0x800", "SN", "ŒUVRE"},
        {"/C=FR/SN=FRANÇOIS/GN=Zoë", "MASK:0x100", "SN", "FRANÇOIS"},
        {"/C=FR/SN=FRANÇOIS/GN=Zoë", "MASK:0x100", "GN", "Zoë"},
        {"/C=FR/SN=FRANÇOIS/GN=Zoë", "MASK:0x4", "SN", "FRANÇOIS"},
        {"/C=FR/SN=FRANÇOIS/GN=Zoë", "MASK:0x4", "GN", "Zoë"},
        {"/C=FR/CN=sans noms", "utf8only", "SN", ""},
    };
    QTemporaryDir dossier;
    int n = 0;
    for (const Cas& c : cas) {
        const QString sujet = QString::fromUtf8(c.sujet);
        const QByteArray ligne = Ligne_Certificat(dossier.path(), ++n, sujet, c.masque, c.multiple);
        ASSERT_FALSE(ligne.isEmpty()) << c.sujet;
        EXPECT_EQ(Sujet_Texte(Sujet_Attribut(Sujet_Composants(ligne), c.attribut)), QString::fromUtf8(c.attendu))
            << c.sujet << " " << c.masque.constData() << " " << c.attribut.constData() << "\nligne: "
            << ligne.constData();
    }
}

// What openssl does not write, or writes only around a value.
TEST(SujetX509, LignesEtValeurs)
{
    const QByteArray pem = "\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    EXPECT_EQ(Sujet_Ligne("subject= /X=1/Y=2\r\n-----BEGIN CERTIFICATE-----\r\n"), "X=1/Y=2");
    EXPECT_EQ(Sujet_Ligne("subject=/SN=X" + pem), "SN=X");
    EXPECT_EQ(Sujet_Ligne("subject=/SN=X\n"), ""); // no certificate after it
    EXPECT_TRUE(Sujet_Composants("").isEmpty());
    EXPECT_EQ(Sujet_Attribut(Sujet_Composants("GN=A/SN=B/SN=C"), "SN"), "B");
    EXPECT_EQ(Sujet_Attribut(Sujet_Composants("SNX=A/sn=B/SN=C"), "SN"), "C");
    EXPECT_EQ(Sujet_Attribut(Sujet_Composants("SN=A\\"), "SN"), "A\\");

    struct Cas {
        QByteArray valeur;
        QString texte;
    };
    const Cas cas[] = {
        {"caf\\xc3\\xa9", QStringLiteral("café")}, // lower-case digits too
        {"caf\\xE9", QStringLiteral("café")},        // not UTF-8: Windows-1252
        {"\\x80 \\x9C", QStringLiteral("€ œ")},
        {"\\xZZ\\x4", QStringLiteral("\\xZZ\\x4")}, // no escape: the bytes as they are
        {"a\\", QStringLiteral("a\\")},
        {"\\x00A", QStringLiteral("A")},                             // BMPString A
        {"\\x00AB", QString(QChar(0)) + QStringLiteral("AB")},        // odd length: no wide form
        {"\\x00\\x00\\x00\\x00", QString(4, QChar(0))}, // NUL is no letter of a wide form
        {"", QString()},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(Sujet_Texte(c.valeur), c.texte) << c.valeur.constData();
}
