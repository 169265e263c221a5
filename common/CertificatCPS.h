// The CPS card's signing certificate, fetched for the signer's signing and
// the editor's card lookup: the program folder's pkcs11-tool writes it, DER,
// into the caller's working folder through the card's module of the Windows
// folder, and the program folder's openssl writes it again as PEM there.
#pragma once

#include <QString>

#include <functional>

namespace commun {

// The DER file that pkcs11-tool writes, in the working folder.
inline constexpr const char* kSigncertDER = "SigncertDER.cer";

struct Demande_Certificat {
    QString dossier;  // the working folder, ending with "/": made current
    QString pem;      // the name of the PEM file written there
    QString windows;  // the Windows folder, ending with "/"
    int attentes = 500;       // waits for the DER file, each one pas
    int pasMs = 10;
    int pauseConversion = 100; // before the DER file is converted
    // One wait of the given length, the caller's events handled as it
    // chooses; none: a plain sleep.
    std::function<void(int ms)> attend;
    // The certificate counts only once pkcs11-tool has ended by itself with
    // exit code 0, within the same waits: a tool that writes and then hangs
    // or fails gives none.
    bool finPropre = false;
};

// Ends any pkcs11-tool this program still runs, deletes the DER and PEM
// files (false at once when either stays: an earlier run's certificate is
// never taken for the card's), makes the working folder current (the
// platform's input/output error when it cannot be entered), starts
// pkcs11-tool and waits for its DER file: at most `attentes` waits, the file
// tested after each of the first attentes - 1. A file found is converted
// after the pause. The DER file is deleted and pkcs11-tool ended on every
// way out, an error included. True when a PEM file of at least one byte is
// there.
bool CPS_Certificat_Charge(const Demande_Certificat& demande);

} // namespace commun
