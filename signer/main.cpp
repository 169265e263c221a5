// TAVSignature: signs the file named on its command line with the CPS card.
// Exit status 0 once a .tvs file was written, 1 otherwise.
#include "Plateforme.h"
#include "Question.h"
#include "TAVSignature1.h"

#include <QFile>
#include <QStringList>

int main(int argc, char** argv)
{
    // A path such as "-reverse" is the document's, not an option of Qt's.
    QStringList ligne;
    for (int i = 0; i < argc; ++i)
        ligne << QFile::decodeName(argv[i]);
    commun::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVSignature"));
    signature::TForm1 form;
    form.Arguments_Ligne = ligne;
#ifdef TAV_ATTENTES_CERTIFICAT
    // The tests' build: a test that holds pkcs11-tool is never outwaited.
    form.delais.attentesCertificat = TAV_ATTENTES_CERTIFICAT;
#endif
    signature::TQuestion_Form question;
    signature::Question_Form = &question;
    question.Panel2Click_Action = [&form] { form.Panel1Click(); };
    form.show();
    app.exec();
    return form.Signe() ? 0 : 1;
}
