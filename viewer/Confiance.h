// What the verdict asks beyond the chain that openssl checks: no MD5, in
// the signature's digests or in the signer certificate's own signature (the
// older SHA-1 stays accepted, it signed the files of earlier versions), and
// the revocation lists of @CRLCA/ for the signer's issuer when it has one.
#pragma once

#include "Travail.h"

#include <QByteArray>
#include <QString>

namespace visualiseur {

// True when the digest algorithms of a DER signature (PKCS#7 signed data)
// name MD5, or cannot be read: every signer's digest is one of them.
bool Empreinte_Refusee(const QByteArray& der);
// True when a certificate's text dump names an MD5 signature algorithm.
bool Certificat_Md5(const QByteArray& dump);
// True when the signature (DER file of the working folder) or the signer's
// certificate (its text dump) use MD5.
bool Signature_Md5(const Travail& t, const QString& signature, const QByteArray& dumpCertificat);
// True when programme/@CRLCA/ holds a revocation list (by its hash link) of
// the issuer of this certificate file of the working folder; openssl is
// asked for the issuer only when the folder holds some list.
bool Revocations_Emetteur(const Travail& t, const QString& certificat);

} // namespace visualiseur
