// The viewer's main window: it verifies the signed file named on the
// command line, shows the verdict and the signer's names, and hands out the
// signed document ("Visualiser Fichier" opens it, "Enregistrer Fichier"
// saves a copy).
#pragma once

#include "MedOutil.h"
#include "Travail.h"
#include "Verification.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace visualiseur {

// The texts the window shows.
inline constexpr const char* kTitre = "TAV-Visualiseur - Ver 1.007";
inline constexpr const char* kEnCours = "Vérification en cours ...";
inline constexpr const char* kValide = "Signature valide ...";
inline constexpr const char* kInvalide = "Signature invalide ...";
inline constexpr const char* kPasTvs = "    Ce Fichier n'est pas un fichier TAV-Signature ...    ";
inline constexpr const char* kNonTrouve = "    Fichier à signer non trouvé ...    ";
inline constexpr const char* kProgramme =
    "    Ce document est un programme : il n'est pas ouvert. Vous pouvez l'enregistrer ...    ";
inline constexpr const char* kTitreEnregistre = "Enregistrer sous";

// The extension of a path from its last point, upper-cased (a to z).
QString Extension(const QString& chemin);
// True when the desktop would run the file as a program (an executable, a
// script, a desktop entry...), by its name or by its content.
bool Document_Executable(const QString& chemin);

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // ligne: the command line, every argument joined with single blanks.
    explicit TForm1(const QString& ligne, QWidget* parent = nullptr);
    ~TForm1() override;

    void FormShow();
    void FormActivate();
    void FormClose();
    void Button2Click();
    void Button3Click();
    // The system asks the run to end (a signal): it ends as the buttons
    // end it, once no verification runs.
    void Arret_Demande();

    // The document folder of this run.
    QString Pieces() const;
    // True once the run was asked to end (the buttons and the refusals).
    bool Termine() const { return m_termine; }
    // True once the activation's work is done.
    bool Active() const { return m_active && !m_verification; }

    QFrame* Panel1;
    QFrame* Panel2;
    QFrame* Panel3;
    QLabel* Panel4;
    QGroupBox* GroupBox1;
    QLabel* Label2;
    QLabel* Label3;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLabel* Image1;
    QPushButton* Button2;
    QPushButton* Button3;
    QString NomFichier;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void verdict(bool valide);
    Poste poste();
    void montre(const Resultat& r);
    void fin();
    bool documentSur(QString* chemin) const;
    void boutons();

    QString m_ligne;
    std::unique_ptr<Session> m_session;
    bool m_montre = false;
    bool m_active = false;
    bool m_verification = false;
    bool m_document = false;
    bool m_termine = false;
};

} // namespace visualiseur
