// TAVVisualiseur: verifies a .tvs signed file and hands out its document.
#include "Plateforme.h"
#include "TAVVisualiseur1.h"

int main(int argc, char** argv)
{
    commun::Application app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TAV-Visualiseur"));
    visualiseur::TForm1 Form1(commun::Ligne_Arguments());
    Form1.show();
    return app.exec();
}
