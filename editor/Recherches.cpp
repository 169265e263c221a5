#include "Recherches.h"

#include "CertificatCPS.h"
#include "Commandes.h"
#include "Dialogues.h"
#include "DossierSur.h"
#include "Extensions.h"
#include "Form_ListeCV.h"
#include "Moteur.h"
#include "Plateforme.h"
#include "Saisie_Bloquee.h"
#include "SujetX509.h"
#include "TAVCerfa1.h"
#include "Vitale.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>

#include <fcntl.h>
#include <unistd.h>

#include <initializer_list>

namespace cerfa {

namespace {

const QString Texte_CPS = QStringLiteral("Recherche Informations CPS ...");
const QString Texte_Vitale = QStringLiteral("Recherche Informations Carte Vitale ...");

// The panel hidden on every way out.
class Panneau {
public:
    Panneau(TForm1& w, const QString& texte) : m_w(w) { m_w.Panel2_Affiche(texte, 3); }
    ~Panneau() { m_w.Panel2_Cache(); }
    Panneau(const Panneau&) = delete;
    Panneau& operator=(const Panneau&) = delete;

private:
    TForm1& m_w;
};

// Back in the program folder once the lookup's own folder is gone.
class Retour_Programme {
public:
    ~Retour_Programme()
    {
        const int r = ::chdir(QFile::encodeName(commun::Repertoire_Programme()).constData());
        (void)r;
    }
};

// One wait: a sleep, then the pending events (the window's input dropped).
void Attend(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
    QCoreApplication::processEvents();
}

void Pause(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

// What an earlier version or a crashed run left in the program folder (the
// professional's certificate, a patient's card) goes at each lookup: those
// names only, removed relative to the folder, a link of that name itself
// and never its target.
void Restes_Efface(const QString& dossier, std::initializer_list<const char*> noms)
{
    const commun::Descripteur fd = commun::Dossier_Ouvre(dossier, commun::Lien::Suivi);
    for (const char* nom : noms)
        ::unlinkat(fd.fd(), nom, 0);  // a folder of that name stays
}

} // namespace

Recherches_Reglages& Recherches_Config()
{
    static Recherches_Reglages r;
    return r;
}

CPS_Valeurs CPS_Sujet_Valeurs(const QByteArray& sortie)
{
    const QList<commun::Composant> c = commun::Sujet_Composants(commun::Sujet_Ligne(sortie));
    CPS_Valeurs v;
    v.Nom = commun::Sujet_Texte(commun::Sujet_Attribut(c, "SN"));
    v.Prenom = commun::Sujet_Texte(commun::Sujet_Attribut(c, "GN"));
    v.Adeli = commun::Sujet_Texte(commun::Sujet_Attribut(c, "CN")).mid(1);
    return v;
}

void CPS_Recherche(TForm1& w)
{
    Editeur_Etat& e = Etat();
    const Recherches_Reglages& r = Recherches_Config();
    e.CPS_Nom.clear();
    e.CPS_Prenom.clear();
    e.CPS_Adeli.clear();
    Panneau panneau(w, Texte_CPS);
    Saisie_Bloquee bloquee(&w);
    Restes_Efface(w.Repertoire(), {commun::kSigncertDER, Fichier_Certif_X});
    try {
        CPS_Valeurs v;
        {
            Retour_Programme retour;
            QTemporaryDir dossier(w.Repertoire() + QLatin1String(Prefixe_Dossier_CPS) + QStringLiteral("XXXXXX"));
            if (!dossier.isValid())
                commun::Erreur_Creation(dossier.path());
            commun::Demande_Certificat d;
            d.dossier = dossier.path() + QLatin1Char('/');
            d.pem = QLatin1String(Fichier_Certif_X);
            d.windows = commun::Repertoire_Windows();
            d.attentes = r.attentes;
            d.pasMs = r.pasMs;
            d.pauseConversion = r.pauseConversion;
            d.attend = Attend;
            d.finPropre = true;
            if (commun::CPS_Certificat_Charge(d)) {
                QByteArray sortie;
                const QString pem = d.dossier + QLatin1String(Fichier_Certif_X);
                if (commun::Openssl_Execute(commun::Ligne_X509_Sujet(pem), sortie, d.dossier) == 0)
                    v = CPS_Sujet_Valeurs(sortie);
            }
        }
        e.CPS_Nom = v.Nom;
        e.CPS_Prenom = v.Prenom;
        e.CPS_Adeli = v.Adeli;
        Pause(r.pauseFin);
    } catch (const commun::Erreur& erreur) {
        e.CPS_Nom.clear();
        e.CPS_Prenom.clear();
        e.CPS_Adeli.clear();
        commun::Erreur_Affiche(&w, erreur.texte());
    }
}

namespace {
void Assure_Fixe(Editeur_Etat& e, const Vitale_Personne& p)
{
    e.Assure_Nom = p.Nom;
    e.Assure_Prenom = p.Prenom;
    e.Assure_Naissance = p.Naissance;
    e.Assure_Immat = p.Immat;
    e.Assure_Cle = p.Cle;
}
void Benef_Fixe(Editeur_Etat& e, const Vitale_Personne& p)
{
    e.Benef_Nom = p.Nom;
    e.Benef_Prenom = p.Prenom;
    e.Benef_Naissance = p.Naissance;
    e.Benef_Immat = p.Immat;
    e.Benef_Cle = p.Cle;
}
} // namespace

void Vitale_Recherche(TForm1& w)
{
    Editeur_Etat& e = Etat();
    const Recherches_Reglages& r = Recherches_Config();
    Panneau panneau(w, Texte_Vitale);
    Assure_Fixe(e, {});
    Benef_Fixe(e, {});
    Saisie_Bloquee bloquee(&w);
    Restes_Efface(w.Repertoire(), {Fichier_CV_Xml});
    try {
        const std::optional<QByteArray> octets =
            Vitale_Lecture(commun::Chemin(w.Repertoire(), QLatin1String(Nom_Dossier_Api)) + QLatin1Char('/'));
        if (!octets)
            return;
        const Vitale_Liste liste = Vitale_Idents(Vitale_Texte(*octets));
        const int annee = r.Horloge().year();
        if (!liste.idents.isEmpty())
            Assure_Fixe(e, Vitale_Lit(liste.idents.first(), annee));
        QStringList lignes;
        for (const QByteArray& l : liste.lignes)
            lignes.append(commun::Ansi_Texte(l));
        const int choix = r.Liste_Choisit ? r.Liste_Choisit(&w, lignes) : Form_ListeCV_Choisit(&w, lignes);
        if (choix > 0 && choix <= liste.idents.size())
            Benef_Fixe(e, Vitale_Lit(liste.idents[choix - 1], annee));
    } catch (const commun::Erreur& erreur) {
        Assure_Fixe(e, {});
        Benef_Fixe(e, {});
        commun::Erreur_Affiche(&w, erreur.texte());
    }
}

void Recherches_Branche(Extensions& x)
{
    x.CPS_Recherche = CPS_Recherche;
    x.Vitale_Recherche = Vitale_Recherche;
}

} // namespace cerfa
