// TAVSignature: signs the file named on its command line with the CPS card.
// Exit status 0 once a .tvs file was written, 1 otherwise.
#include "Plateforme.h"
#include "Question.h"
#include "TAVSignature1.h"

int main(int argc, char** argv)
{
    commun::Application app(argc, argv);
    app.setApplicationName(QStringLiteral("TAVSignature"));
    signature::TForm1 form;
    signature::TQuestion_Form question;
    signature::Question_Form = &question;
    question.Panel2Click_Action = [&form] { form.Panel1Click(); };
    form.show();
    app.exec();
    return form.Signe() ? 0 : 1;
}
