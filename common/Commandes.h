// Every command line that the three programs send to openssl and to
// pkcs11-tool, and the names of the programs and PKCS#11 pieces they name.
//
// The one-shot openssl lines are the child's whole command line (split by
// the Windows rules, Ligne_Decoupe); file names are relative to the folder
// openssl runs in, or quoted paths. A name that holds a blank or a quote is
// quoted (Ligne_Cite), so it stays one argument; any other name stands as
// it is.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace commun {

// -------------------------------------------------------- programs, pieces

inline constexpr const char* kProgrammeOpenssl = "openssl.exe";
inline constexpr const char* kProgrammePkcs11 = "pkcs11-tool.exe";
// The card's PKCS#11 module and openssl's PKCS#11 engine, in the Windows
// folder.
inline constexpr const char* kModuleCarte = "cps_pkcs11_w32.dll";
inline constexpr const char* kMoteurPkcs11 = "engine_pkcs11.dll";
// The PKCS#11 id of the card's signing certificate and key.
inline constexpr const char* kIdCle = "01000000";
// The prompt of openssl's interactive console.
inline constexpr const char* kInviteOpenssl = "OpenSSL>";

// ------------------------------------------------------------ pkcs11-tool

// Reads the card's signing certificate and writes it, DER, to der (in the
// folder pkcs11-tool runs in), through the module of the Windows folder
// windows (ending with "/").
QStringList Ligne_Pkcs11_Certificat(const QString& der, const QString& windows);

// ------------------------------------------------------ openssl, one-shot

// A DER certificate written again as PEM.
QString Ligne_Der_Pem(const QString& der, const QString& pem);
// The certificate's subject line, in the one-line form with "/" between
// its fields and \xXX escapes, then the certificate itself.
QString Ligne_X509_Sujet(const QString& certificat);
// The certificate's text dump (a blank ends the line, as it always did).
QString Ligne_X509_Texte(const QString& certificat, const QString& sortie);
// The base64 text of in decoded into out.
QString Ligne_Base64_Decode(const QString& in, const QString& out);
// The certificates of a DER signature, PEM one after another.
QString Ligne_Pkcs7_Certificats(const QString& signature, const QString& sortie);
// The signature verified against the authorities of the folder autorites
// only; the signer's certificate written to signataire, the content to out.
// With revocations, the signer's certificate is also checked against the
// revocation lists of that folder, which must hold one of its issuer.
QString Ligne_Smime_Verifie(const QString& autorites, const QString& in,
                            const QString& signataire, const QString& out, bool revocations = false);
// The hash of a certificate's issuer name, as the hash links of a folder
// of authorities name it.
QString Ligne_X509_Hachage_Emetteur(const QString& certificat);
// The signed content alone, the signature not verified.
QString Ligne_Smime_Contenu(const QString& in, const QString& out);

// -------------------------------------------------- openssl, interactive

// Loads the PKCS#11 engine on the card's module, both in the Windows folder
// windows (ending with "/"); each path stays one argument.
QByteArray Ligne_Moteur(const QString& windows);
// Signs in as S/MIME with the card's key through the engine, the
// certificate signataire, the signed data inside (-nodetach), into out. The
// code is quoted, so that whatever was typed stays one argument; the line is
// built in one buffer reserved for all of it, and every other copy of the
// code made on the way is overwritten.
QByteArray Ligne_Signature(const QString& code, const QString& signataire, const QString& in,
                           const QString& out);

} // namespace commun
