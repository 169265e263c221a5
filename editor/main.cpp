// TAVCerfa: the CERFA editor.
#include "Extensions.h"
#include "Plateforme.h"
#include "TAVCerfa1.h"
#include "Unit3.h"

#include <QGuiApplication>
#include <QScreen>

int main(int argc, char** argv)
{
    commun::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("TAV-Cerfa"));
    cerfa::Extensions_Installe();
    cerfa::TForm1 Form1(QCoreApplication::arguments().mid(1));
    // The preview, made once, after the main window.
    cerfa::Impression_Cree(Form1);
    // Maximised; on a desktop without a window manager, the screen's size.
    if (QScreen* ecran = QGuiApplication::primaryScreen())
        Form1.resize(ecran->availableGeometry().size());
    Form1.showMaximized();
    return app.exec();
}
