// TAVVisualiseur: verifies a .tvs signed file and hands out its document.
#include "Plateforme.h"
#include "Signaux.h"
#include "TAVVisualiseur1.h"

int main(int argc, char** argv)
{
    commun::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TAV-Visualiseur"));
    visualiseur::TForm1 Form1(commun::Ligne_Arguments());
    commun::Signaux_Fin([&Form1] { Form1.Arret_Demande(); });
    Form1.show();
    // An end asked while the window was being shown (its message box's
    // loop) is not lost.
    if (Form1.Termine())
        return 0;
    return app.exec();
}
