/*
 * Runs pkcs11-tool as a child process to obtain a DER certificate, then has openssl turn it into
 * the PEM file the caller named. The order is fixed: an old tool ended, old files deleted, the
 * working folder entered, the child started, its file polled for, the conversion run. A local
 * guard object holds the child and the DER path, so that returns and exceptions alike go through
 * the same clean-up, while the PEM file stays for the caller.
 */
#include "CertificatCPS.h"

#include "Commandes.h"
#include "MedOutil.h"
#include "Moteur.h"
#include "Plateforme.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <unistd.h>

namespace commun {

namespace {

// The child, and the DER file it wrote, go on every way out.
class Extraction {
public:
    explicit Extraction(QString der)
        : m_der(std::move(der))
    {
    }
    ~Extraction()
    {
        Fichier_Efface(m_der);
        ferme();
    }
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    QProcess& processus() { return m_processus; }
    void ferme()
    {
        Programme_Ferme(QLatin1String(kProgrammePkcs11));
        Processus_Arrete(m_processus);
    }

private:
    QString m_der;
    QProcess m_processus;
};

} // namespace

bool CPS_Certificat_Charge(const Demande_Certificat& d)
{
    // The caller's function is called even for a wait of 0 ms, so that it can still handle its
    // events; only the plain sleep is skipped.
    const auto attend = [&d](int ms) {
        if (d.attend)
            d.attend(ms);
        else if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    };
    const QString der = Chemin(d.dossier, QLatin1String(kSigncertDER));
    const QString pem = Chemin(d.dossier, d.pem);
    Programme_Ferme(QLatin1String(kProgrammePkcs11));
    Extraction extraction(der);
    if (!Fichier_Efface_Verifie(der) || !Fichier_Efface_Verifie(pem))
        return false; // never an earlier run's certificate
    // This changes the folder of the whole process and nothing here changes it back: relative
    // paths used later start from the working folder.
    if (::chdir(QFile::encodeName(d.dossier).constData()) != 0)
        Erreur_ES(errno);

    QProcess& p = extraction.processus();
    Processus_Prepare(p, Programme_Chemin(QLatin1String(kProgrammePkcs11)),
                      Ligne_Pkcs11_Certificat(QLatin1String(kSigncertDER), d.windows));
    p.setWorkingDirectory(d.dossier);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start();
    bool trouve = false;
    // With the defaults, 500 waits of 10 ms last about 5 seconds; the last wait ends the loop
    // without a look at the file.
    for (int n = 1; n <= d.attentes; ++n) {
        attend(d.pasMs);
        if (n == d.attentes)
            break;
        if (QFileInfo::exists(der)) {
            if (!d.finPropre) {
                trouve = true;
                break;
            }
            // Under a plain sleep no event loop tells QProcess that the child has ended;
            // waitForFinished(0) makes it look, without waiting.
            if (p.state() == QProcess::NotRunning || p.waitForFinished(0)) {
                trouve = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
                break;
            }
        }
    }
    if (trouve) {
        if (d.pauseConversion > 0)
            QThread::msleep(static_cast<unsigned long>(d.pauseConversion));
        QByteArray sortie;
        Openssl_Execute(Ligne_Der_Pem(QLatin1String(kSigncertDER), d.pem), sortie, d.dossier);
    }
    // When no DER file was accepted, openssl is not run and the PEM file deleted above is still
    // missing, so the answer is false.
    const QFileInfo f(pem);
    return f.isFile() && f.size() > 0;
}

} // namespace commun
