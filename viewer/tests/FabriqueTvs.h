// Signed test files for the viewer, made as the signer makes them: the
// signer's MIME message around the documents, signed by openssl with a
// file key, compressed into a .tvs.
#pragma once

#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace tavtest {

// The application object the window tests need, made before the first test.
class EnvQt : public ::testing::Environment {
public:
    void SetUp() override;
};

using Piece = QPair<QByteArray, QByteArray>; // file name (ANSI bytes), content

// The signer's message text, byte for byte, for these attachments.
QByteArray Message_Signataire(const QList<Piece>& pieces,
                              const QByteArray& date = "Wed, 5 Jan 2005 14:03:07 +0100");

// Signs a message text as the signer does (smime -sign -nodetach) with a
// certificate and its key; extra certificates go in with -certfile.
// Returns the S/MIME text.
QByteArray Signe(const QString& dossier, const QByteArray& message, const QString& certificat,
                 const QString& cle, const QString& autres = QString(), const QStringList& options = {});

// Writes a .tvs: one zlib stream of level 1.
void Tvs_Ecrit(const QString& chemin, const QByteArray& smime);

// A test authority (self-signed) and certificates it issues. dates: empty
// for "now, 10 years", else {"-not_before", "-not_after"} in openssl's
// YYYYMMDDHHMMSSZ form. masque: the string types of the subject (openssl's
// string_mask: "utf8only", "MASK:0x800" for BMPString...); empreinte: the
// digest the authority signs with ("-md5", "-sha1"), openssl's own when
// empty.
struct Cle {
    QString certificat;
    QString cle;
};
struct Options_Certificat {
    QByteArray masque = "utf8only";
    QString empreinte;
};
Cle Autorite_Fabrique(const QString& dossier, const QString& nom);
Cle Certificat_Fabrique(const QString& dossier, const QString& nom, const Cle& autorite,
                        const QString& sujet, const QString& usage = QStringLiteral("digitalSignature"),
                        const QStringList& dates = QStringList(), const Options_Certificat& options = {});
// The authority's revocation list (PEM) naming the certificates given; its
// next update at suivante (YYYYMMDDHHMMSSZ), in 30 days when empty.
QString Revocations_Fabrique(const QString& dossier, const Cle& autorite, const QStringList& revoques,
                             const QString& suivante = QString());

} // namespace tavtest

namespace tavtest {

// An S/MIME text taken apart (header block, DER of the signature) and put
// back together as openssl writes it.
struct Smime {
    QByteArray entete; // up to and including the empty line
    QByteArray der;
};
Smime Smime_Ouvre(const QByteArray& smime);
QByteArray Smime_Ferme(const Smime& s);
// The signature's certificates in the reverse order (outside what is signed).
QByteArray Certificats_Inverses(const QByteArray& smime);
// The signed content changed by one byte where it holds motif.
QByteArray Contenu_Altere(const QByteArray& smime, const QByteArray& motif);

} // namespace tavtest
