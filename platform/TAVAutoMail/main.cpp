// TAVAutoMail: hands the file named on its command line to the desktop's
// mail program (see AutoMail.h).
#include "AutoMail.h"
#include "Plateforme.h"

int main(int argc, char** argv)
{
    // Qt is shown none of the arguments: each is part of the file's name,
    // even one that reads as a Qt option ("-reverse", "-style").
    int seul = 1;
    commun::Application app(seul, argv);
    app.setApplicationName(QStringLiteral("TAVAutoMail"));
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return automail::Execute(commun::Ligne_Arguments(arguments), int(arguments.size()));
}
