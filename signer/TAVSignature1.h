// The signer's main window: a logo and a status line. It installs the
// support libraries when it is made, starts the signing run (Signature) at
// its first activation, and ends the program when the run returns.
#pragma once

#include "Signature.h"

#include <QDateTime>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace signature {

class Console;
class Memo;
class Panneau;

// ------------------------------------------------------------ main window

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QWidget* Panel2;
    QLabel* Image1;
    Panneau* Panel1;
    Memo* Memo1;
    Console* DosCommand1;

    // The status line; repainted at once.
    void Statut(const QString& texte);
    QString StatutTexte() const;

    void FormCreate();
    // The run, from the command line; Execution is the run itself, from
    // the arguments that the command line holds.
    void FormActivate();
    void Execution(const QStringList& arguments);
    void Panel1Click();

    // What a run uses of the window.
    Poste poste();

    // True once a .tvs file was written: the program's exit status is 0.
    bool Signe() const { return m_signe; }

    // The command line as the program got it (program name first), before
    // the application object took its own options (-style, -reverse, ...)
    // out of it; empty: the application's arguments.
    QStringList Arguments_Ligne;

    // Test seams: the waits, the clock, and the end of the program.
    Delais delais;
    std::function<QDateTime()> Horloge = [] { return QDateTime::currentDateTime(); };
    std::function<void()> Fin;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void termine();

    bool m_signe = false;
};

// The program's main window.
extern TForm1* Form1;

} // namespace signature
