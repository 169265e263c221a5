// TAVAutoMail: hands the file named on its command line to the desktop's
// mail program (see AutoMail.h).
#include "AutoMail.h"
#include "Plateforme.h"

int main(int argc, char** argv)
{
    commun::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVAutoMail"));
    return automail::Execute(commun::Ligne_Arguments(), int(QCoreApplication::arguments().size()) - 1);
}
