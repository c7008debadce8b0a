#include "app/commandline.h"

#include "shell/desktop.h"
#include "sync/verify.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>

#include <vector>

namespace {

const QString kVerify = QStringLiteral("officina-verifica");

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Calcolo della discesa del rullo centrale, della lettura dell'archimetro e delle\n"
                       "correzioni per la calandra a tre rulli. Gli archivi (maschine.mdb, walzen.mdb,\n"
                       "test.mdb) sono nella cartella di lavoro; il menu del desktop avvia il programma\n"
                       "nella cartella dei dati dell'operatore."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({kVerify, QStringLiteral("Verifica il collegamento all'officina indicata in velmora.conf della\n"
                                              "cartella di lavoro, crea o aggiorna lo schema se occorre, elenca le\n"
                                              "stazioni ed esce; lo stato di uscita dice l'esito (0: pronta).")});
    // "-reverse" is one of the toolkit's options, not -r -e -v ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

}  // namespace

void answerCommandLine(int argc, char** argv)
{
    // A core application reads the arguments without opening a display. It
    // may take some out of its list, so it gets a copy: the window application
    // reads them all again.
    std::vector<char*> arguments(argv, argv + argc + 1);
    QCoreApplication core(argc, arguments.data());
    loadQtTranslations();  // "Usage", "Options" in the operator's language
    QCommandLineParser parser;
    describe(parser);
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp();
    if (parser.isSet(kVerify)) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        const VerifyStatus status = verifyWorkshop(out, err);
        out.flush();
        err.flush();
        std::exit(int(status));
    }
}

void refuseUnknownOptions(const QApplication& application)
{
    QCommandLineParser parser;
    describe(parser);
    parser.process(application);
}
