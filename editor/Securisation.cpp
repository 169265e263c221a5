#include "Securisation.h"

#include "Dialogues.h"
#include "Extensions.h"
#include "MedOutil.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"

#include <QDateTime>
#include <QFileInfo>

namespace cerfa {

QString Texte_Introuvable(const QString& programmeWindows)
{
    return QStringLiteral("    Programme %1 introuvable ...    ").arg(commun::Nom_Programme(programmeWindows));
}

namespace {

// The document flattened and written; its absolute path, or "" when the
// user cancelled (or the join refused).
QString document_Ecrit(TForm1& form1)
{
    Editeur_Etat& e = Etat();
    QString D;
    if (form1.Multi_Page()) {
        // What is signed is what the screen shows: the shown page goes into
        // the store before the walk burns it.
        form1.CRF_Sauve(form1.Page_Fichier(e.Page_Courante), QStringLiteral("Data"));
        const QStringList liste = form1.Pages_Aplatit(Texte_Traitement_Page());
        D = form1.MultiCerfa_Sauve(liste.join(QStringLiteral("\r\n")));
        form1.CRF_Charge(form1.Page_Fichier(e.Page_Courante));
    } else {
        form1.PEdit_Inscrire();
        D = form1.SaveDialog1_Document();
        if (!D.isEmpty())
            form1.CRF_Sauve(D, QStringLiteral("Bmp"));
    }
    return D.isEmpty() ? D : QFileInfo(D).absoluteFilePath();
}

// A file's identity, to tell a signed file just written from one left by
// an earlier run.
struct Empreinte {
    bool existe = false;
    qint64 taille = -1;
    QDateTime modifie;
    bool operator==(const Empreinte&) const = default;
};

Empreinte empreinte(const QString& chemin)
{
    const QFileInfo f(chemin);
    if (!f.isFile())
        return {};
    return {true, f.size(), f.lastModified()};
}

// Starts a program of the program folder with the one path and waits for
// it; false, after the message, when it could not be started.
bool lance(TForm1& form1, const char* programme, const QString& chemin, commun::Fin_Programme* fin = nullptr)
{
    form1.repaint();
    const commun::Fin_Programme f =
        commun::Programme_Attend(commun::Programme_Chemin(QLatin1String(programme)), {chemin}, &form1);
    if (fin)
        *fin = f;
    if (f.issue == commun::Fin_Programme::NonLance) {
        commun::Message_Affiche(&form1, Texte_Introuvable(QLatin1String(programme)));
        return false;
    }
    return true;
}

} // namespace

void Securisation_Execute(TForm1& form1, Envoi envoi)
{
    const QString D = document_Ecrit(form1);
    if (D.isEmpty())
        return;
    if (envoi == Envoi::Courrier) {
        lance(form1, Programme_Courrier, D);
        return;
    }
    const QString S = commun::Nom_Tvs(D);
    const Empreinte avant = empreinte(S);
    commun::Fin_Programme fin;
    if (!lance(form1, Programme_Signature, D, &fin))
        return;
    const Empreinte apres = empreinte(S);
    // Only a signer that says it signed, and a signed file it wrote now.
    const bool signe = fin.Reussi() && apres.existe && !(apres == avant);
    if (!signe) {
        commun::Message_Affiche(&form1, QString::fromUtf8(envoi == Envoi::Signature ? Texte_Non_Signe
                                                                                    : Texte_Non_Signe_Rien_Envoye));
        return;
    }
    if (envoi == Envoi::SignatureCourrier)
        lance(form1, Programme_Courrier, S);
}

void Securisation_Installe()
{
    Extensions& x = Extensions_Editeur();
    x.Signature = [](TForm1& f) { Securisation_Execute(f, Envoi::Signature); };
    x.Chiffrement = [](TForm1& f) { Securisation_Execute(f, Envoi::Courrier); };
    x.SignatureCryptage = [](TForm1& f) { Securisation_Execute(f, Envoi::SignatureCourrier); };
}

} // namespace cerfa
