// The openssl runs of the verification on certificates and base64 text:
// decoding the signature's body, taking out the signature's certificates,
// a certificate's text dump and its subject. Every run goes through the
// console runner, in the program folder, on files of the run's working
// folder.
#pragma once

#include "Travail.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace visualiseur {

// The texts shown by these operations.
inline constexpr const char* kMessageExtraction = "Erreur d'extraction certificat ...";
inline constexpr const char* kMessageDerPem = "Erreur de transformation DER - PEM ...";
inline constexpr const char* kMessageErreur = "Erreur";

// At most this many certificates of one signature are looked at.
inline constexpr int kCertificatsMax = 64;

// Runs the console front with a sub-command line; the one place where the
// viewer's lines meet openssl.
int Openssl(const QString& ligne, QByteArray& sortie);

// Base64-decodes the text through openssl: the bytes stay in out.txt.
void Smime_Base64(const Travail& t, QByteArrayView texte);
// One certificate of the signature as it was taken out: its PEM block and
// its text dump.
struct Certificat_Dump {
    QByteArray pem;
    QByteArray dump;
};
// Takes out the signature's certificates (from signdata.txt, the decoded
// signature) into certif-x-<n>.cer; certif-x.cer ends as the last one whose
// dump names "Digital Signature" (or the whole list). Errors are shown as
// "Erreur d'extraction certificat ...". Returns what was taken out, so that
// no certificate is dumped twice.
QList<Certificat_Dump> Smime_PKCS7_Certif(const Travail& t);
// The dump of the first certificate of a PEM text among those already
// taken out (the same certificate, whatever its line ends); empty when it
// is not one of them.
QByteArray Dump_Connu(const QList<Certificat_Dump>& connus, const QByteArray& pem);
// The text dump of a certificate file of the working folder, PEM or DER;
// empty when there is none.
QByteArray SMime_X509_Visu(const Travail& t, const QString& fichier);
// The subject line of a certificate file of the working folder (see
// commun::Sujet_Ligne); empty when openssl does not read it as a certificate.
// *certificat tells whether openssl read the file as one.
QByteArray SMime_X509_Subject(const Travail& t, const QString& fichier, bool* certificat = nullptr);

} // namespace visualiseur
