// The dialog seam: requests reach the in-process answerer, and the
// program's own modal dialogs reach it once they show, inside their loop.
#include "Dialogues.h"
#include "Plateforme.h"
#include "TestOutils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>

using namespace commun;

TEST(Dialogues, LeRepondeurReçoitLesDemandes)
{
    QStringList vues;
    Repondeur_Fixe([&](const Demande& d) {
        vues << Genre_Nom(d.genre) + ":" + d.texte;
        return d.genre == Demande::Question ? QString("Oui") : QString("/tmp/x.crf");
    });
    Message_Affiche(nullptr, "Bonjour");
    EXPECT_TRUE(Question_Pose(nullptr, "Sur ?"));
    EXPECT_EQ(Fichier_Enregistrer(nullptr, "Enregistrer", "/tmp", "*.crf"), QString("/tmp/x.crf"));
    Protege(nullptr, [] { Leve("Erreur E/S 28"); });
    EXPECT_EQ(vues, (QStringList{"MESSAGE:Bonjour", "QUESTION:Sur ?", "ENREGISTRER:Enregistrer",
                                 "ERREUR:Erreur E/S 28"}));
    Repondeur_Fixe({});
}

// The answerer meets the dialog shown, modal and running: what it does
// there is the dialog's answer, and the dialog's result comes back. The
// test support's answerer keeps such dialogs out of its requests.
TEST(Dialogues, LeDialogueDuProgrammeEstReponduDansSaBoucle)
{
    tavtest::Application_Essai();
    struct Cas {
        const char* nom;
        bool accepte;
        int resultat;
    };
    for (const Cas c : {Cas{"accepte", true, QDialog::Accepted}, Cas{"refuse", false, QDialog::Rejected}}) {
        SCOPED_TRACE(c.nom);
        tavtest::Repondeur r;
        QDialog dialogue;
        dialogue.setWindowTitle(QStringLiteral("Code porteur"));
        auto* saisie = new QLineEdit(&dialogue);
        bool visible = false, modal = false;
        r.fenetre = [&](QDialog& d) {
            visible = d.isVisible();
            modal = QApplication::activeModalWidget() == &d;
            Message_Affiche(&d, QStringLiteral("pendant"));
            d.findChild<QLineEdit*>()->setText(QStringLiteral("1234"));
            if (c.accepte)
                d.accept();
            else
                d.reject();
        };
        EXPECT_EQ(Dialogue_Execute(dialogue), c.resultat);
        EXPECT_TRUE(visible);
        EXPECT_TRUE(modal);
        EXPECT_FALSE(dialogue.isVisible());
        EXPECT_EQ(saisie->text(), QStringLiteral("1234"));
        EXPECT_EQ(r.textes(), QStringList{QStringLiteral("pendant")});
    }

    // The raw answerer sees the kind, the title and the dialog.
    QList<Demande> vues;
    Repondeur_Fixe([&](const Demande& d) {
        vues << d;
        if (d.fenetre)
            d.fenetre->accept();
        return QString();
    });
    QDialog dialogue;
    dialogue.setWindowTitle(QStringLiteral("Liste"));
    EXPECT_EQ(Dialogue_Execute(dialogue), QDialog::Accepted);
    Repondeur_Fixe({});
    ASSERT_EQ(vues.size(), 1);
    EXPECT_EQ(vues[0].genre, Demande::Fenetre);
    EXPECT_EQ(Genre_Nom(vues[0].genre), QStringLiteral("FENETRE"));
    EXPECT_EQ(vues[0].texte, QStringLiteral("Liste"));
    EXPECT_EQ(vues[0].fenetre, &dialogue);
}

TEST(Dialogues, PlusieursFichiersSeparesParDesTabulations)
{
    QString genre;
    Repondeur_Fixe([&](const Demande& d) {
        genre = Genre_Nom(d.genre);
        return QString("/a/b c.crf\t/a/d.crf\t");
    });
    EXPECT_EQ(Fichiers_Ouvrir(nullptr, "Fichier CERFA ...", "/a", "Fichier CRF (*.crf)"),
              (QStringList{"/a/b c.crf", "/a/d.crf"}));
    EXPECT_EQ(genre, "OUVRIR-PLUSIEURS");
    Repondeur_Fixe([](const Demande&) { return QString(); });
    EXPECT_TRUE(Fichiers_Ouvrir(nullptr, "t", "/a", "f").isEmpty());
    Repondeur_Fixe({});
}
