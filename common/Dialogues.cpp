/*
 * Shows message boxes and file dialogs, unless something is set up to answer in their place. Each
 * of these functions packs its parameters into a Demande and gives it to reponseSansEcran, which
 * tries the in-process answerer, then the folder of $TAV_DIALOGUES; the real dialog opens only
 * when neither is set. The answerer and the count of answers used are static and last as long as
 * the process. The program's own dialogs go another way: they are really shown, and the answerer
 * acts on them from a timer.
 */
#include "Dialogues.h"

#include "Plateforme.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTimer>

#include <optional>

namespace commun {

namespace {
// Built at its first use, so it is ready whatever the order in which other globals are built. An
// empty function means that no answerer is set.
Repondeur& repondeurFixe()
{
    static Repondeur r;
    return r;
}

QMutex& verrouDialogues()
{
    static QMutex m;
    return m;
}

// The backslash is replaced first; done later, it would double those that the other replacements
// insert. A real line feed becomes \n and a typed \n becomes \\n, so the two stay distinct in the
// journal.
QString echappe(QString texte)
{
    texte.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    texte.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    texte.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    texte.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    return texte;
}

// Answers from $TAV_DIALOGUES, or nullopt when no headless answerer is set.
std::optional<QString> reponseSansEcran(const Demande& demande)
{
    // The answerer runs before the lock is taken, so it may itself cause another dialog without
    // blocking on the mutex.
    if (repondeurFixe())
        return repondeurFixe()(demande);
    const QString dossier = qEnvironmentVariable("TAV_DIALOGUES");
    if (dossier.isEmpty())
        return std::nullopt;
    // One lock covers the journal line and the answer, so that two threads can neither take the
    // same answer nor log in an order other than that of the answers.
    QMutexLocker verrou(&verrouDialogues());
    // The file is read again at each call and only this position is kept: lines may be appended
    // while the program runs, but one inserted higher up shifts the answers that follow.
    static int reponsesLues = 0;
    QFile journal(Chemin(dossier, QStringLiteral("journal.txt")));
    if (journal.open(QIODevice::Append)) {
        QString ligne = Genre_Nom(demande.genre) + QLatin1Char('\t') + echappe(demande.texte);
        // Folder and name are written together as soon as one of them is set, so that the name
        // stays in the fourth column even when the folder is empty.
        if (!demande.dossier.isEmpty() || !demande.nom.isEmpty())
            ligne += QLatin1Char('\t') + echappe(demande.dossier) + QLatin1Char('\t') + echappe(demande.nom);
        journal.write(ligne.toUtf8() + '\n');
    }
    QFile reponses(Chemin(dossier, QStringLiteral("reponses.txt")));
    QString reponse;
    if (reponses.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lignes = reponses.readAll().split('\n');
        // A file holding Oui, Non and a final line feed splits into three pieces, the last one
        // empty: it is no answer, and the third call leaves the count at 2. An empty line higher
        // up does count, as an empty answer.
        if (reponsesLues < lignes.size() && !(reponsesLues == lignes.size() - 1 && lignes.last().isEmpty()))
            reponse = QString::fromUtf8(lignes.at(reponsesLues++));
    }
    // The optional holds a value even when the text is empty. Callers must test the optional and
    // not the text, or a cancelled answer would open the real dialog.
    return reponse;
}

QString titreApplication()
{
    return QCoreApplication::applicationName();
}

Demande demande(Demande::Genre genre, const QString& texte, const QString& dossier = QString(),
                const QString& filtre = QString(), const QString& nom = QString())
{
    Demande d;
    d.genre = genre;
    d.titre = titreApplication();
    d.texte = texte;
    d.dossier = dossier;
    d.filtre = filtre;
    d.nom = nom;
    return d;
}
} // namespace

void Repondeur_Fixe(Repondeur repondeur)
{
    repondeurFixe() = std::move(repondeur);
}

QString Genre_Nom(Demande::Genre genre)
{
    switch (genre) {
    case Demande::Message: return QStringLiteral("MESSAGE");
    case Demande::Erreur: return QStringLiteral("ERREUR");
    case Demande::Question: return QStringLiteral("QUESTION");
    case Demande::Ouvrir: return QStringLiteral("OUVRIR");
    case Demande::OuvrirPlusieurs: return QStringLiteral("OUVRIR-PLUSIEURS");
    case Demande::Enregistrer: return QStringLiteral("ENREGISTRER");
    case Demande::Imprimer: return QStringLiteral("IMPRIMER");
    case Demande::Fenetre: return QStringLiteral("FENETRE");
    }
    return QString();
}

void Message_Affiche(QWidget* parent, const QString& texte)
{
    const Demande d = demande(Demande::Message, texte);
    if (reponseSansEcran(d))
        return;
    QMessageBox::information(parent, d.titre, texte);
}

void Erreur_Affiche(QWidget* parent, const QString& texte)
{
    const Demande d = demande(Demande::Erreur, texte);
    if (reponseSansEcran(d))
        return;
    QMessageBox::critical(parent, d.titre, texte);
}

bool Question_Pose(QWidget* parent, const QString& texte)
{
    const Demande d = demande(Demande::Question, texte);
    // Only "Oui", in either letter case, means yes; a missing answer is an empty text and so means
    // no.
    if (auto r = reponseSansEcran(d))
        return r->compare(QLatin1String("Oui"), Qt::CaseInsensitive) == 0;
    return QMessageBox::question(parent, d.titre, texte, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

QString Fichier_Ouvrir(QWidget* parent, const QString& titre, const QString& dossier,
                       const QString& filtre)
{
    const Demande d = demande(Demande::Ouvrir, titre, dossier, filtre);
    if (auto r = reponseSansEcran(d))
        return *r;
    return QFileDialog::getOpenFileName(parent, titre, dossier, filtre);
}

QStringList Fichiers_Ouvrir(QWidget* parent, const QString& titre, const QString& dossier,
                            const QString& filtre)
{
    const Demande d = demande(Demande::OuvrirPlusieurs, titre, dossier, filtre);
    // Without SkipEmptyParts an empty answer would give a list of one empty path instead of the
    // empty list of a cancelled dialog.
    if (auto r = reponseSansEcran(d))
        return r->split(QLatin1Char('\t'), Qt::SkipEmptyParts);
    return QFileDialog::getOpenFileNames(parent, titre, dossier, filtre);
}

QString Fichier_Enregistrer(QWidget* parent, const QString& titre, const QString& dossier,
                            const QString& filtre, const QString& nom)
{
    const Demande d = demande(Demande::Enregistrer, titre, dossier, filtre, nom);
    if (auto r = reponseSansEcran(d))
        return *r;
    QString depart = dossier;
    if (!nom.isEmpty())
        depart = Chemin(dossier, nom);
    // The system's save dialogs replace a file without asking.
    return QFileDialog::getSaveFileName(parent, titre, depart, filtre, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString Imprimante_Choisir(QWidget*, const QString& titre, const QString& imprimante,
                           const std::function<QString()>& dialogue)
{
    const Demande d = demande(Demande::Imprimer, titre, QString(), QString(), imprimante);
    if (auto r = reponseSansEcran(d))
        return *r;
    return dialogue();
}

void Protege(QWidget* parent, const std::function<void()>& action)
{
    try {
        action();
    } catch (const Erreur& e) {
        Erreur_Affiche(parent, e.texte());
    } catch (const std::exception& e) {
        Erreur_Affiche(parent, QString::fromLocal8Bit(e.what()));
    }
}

int Dialogue_Execute(QDialog& dialogue)
{
    if (repondeurFixe()) {
        // Posted before the modal loop starts, handled inside it: the
        // dialog is then shown and takes its answers as from the user.
        QPointer<QDialog> d(&dialogue);
        // The dialog is the timer's context, so Qt drops the call if the dialog is destroyed
        // first. The answerer is tested again because it may have been removed since the timer was
        // set.
        QTimer::singleShot(0, &dialogue, [d] {
            if (!d || !d->isVisible() || !repondeurFixe())
                return;
            Demande fenetre = demande(Demande::Fenetre, d->windowTitle());
            fenetre.fenetre = d;
            // The answerer has to close the dialog itself: exec returns only once that is done.
            repondeurFixe()(fenetre);
        });
    }
    return dialogue.exec();
}

} // namespace commun
