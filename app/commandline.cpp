#include "app/commandline.h"

#include "app/laterstarts.h"
#include "shell/desktop.h"
#include "storage/settings.h"
#include "sync/verify.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QString kStartError = QStringLiteral("errore-avvio");
const QString kContrast = QStringLiteral("contrasto");
const QString kNoContrast = QStringLiteral("no-contrasto");
const QString kVerify = QStringLiteral("officina-verifica");
const QString kPlan = QStringLiteral("piano");

// The application's description and the program's own options, each
// description one paragraph that --help wraps to the terminal's width.
const QString kDescription =
    QStringLiteral("Calcolo della discesa del rullo centrale, della lettura dell'archimetro e delle "
                   "correzioni per la calandra a tre rulli. Gli archivi (maschine.mdb, walzen.mdb, "
                   "test.mdb, pezzi.db) sono nella cartella di lavoro; il menu del desktop avvia il "
                   "programma nella cartella dei dati dell'operatore.");

std::vector<QCommandLineOption> ownOptions()
{
    return {
        {kStartError,
         QStringLiteral("Mostra in una finestra che VELMORA non può partire, e perché, poi termina "
                        "con stato 1 (senza usare la cartella di lavoro)."),
         QStringLiteral("motivo")},
        {kContrast, QStringLiteral("Finestre ad alto contrasto: ogni testo spicca dal suo sfondo. "
                                   "La scelta vale anche per gli avvii successivi.")},
        {kNoContrast, QStringLiteral("Finestre nei colori abituali (anche per gli avvii successivi).")},
        {kVerify, QStringLiteral("Verifica il collegamento all'officina indicata in velmora.conf della "
                                 "cartella di lavoro, elenca le stazioni ed esce; con l'utente "
                                 "dell'amministratore crea o aggiorna lo schema se occorre; lo stato di "
                                 "uscita dice l'esito (0: pronta).")},
        {kPlan,
         QStringLiteral("Apre il piano di curvatura (.piano) o il disegno DXF indicato nella finestra "
                        "\"piano di curvatura\"; se VELMORA è già aperto, lo apre lì."),
         QStringLiteral("file")},
    };
}

// The file the program may be given without an option, as --help lists it.
const QString kFileArgument = QStringLiteral("file");
const QString kFileArgumentText = QStringLiteral("Un piano di curvatura o un disegno DXF da aprire, come con --piano.");

// An option as --help lists it.
struct Listed {
    QString names;  // "-h, --help", "--errore-avvio <motivo>"
    QString description;
};

// Makes the options known to the parser; returns them in the order --help
// lists them: the toolkit's help and version options first.
std::vector<Listed> describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(kDescription);
    std::vector<QCommandLineOption> shown{parser.addHelpOption(), parser.addVersionOption()};
    for (const QCommandLineOption& option : ownOptions()) {
        parser.addOption(option);
        shown.push_back(option);
    }
    parser.addPositionalArgument(kFileArgument, kFileArgumentText, QStringLiteral("[file]"));
    // "-reverse" is one of the toolkit's options, not -r -e -v ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    std::vector<Listed> listed;
    for (const QCommandLineOption& option : shown) {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        Listed l{names.join(QStringLiteral(", ")), option.description()};
        if (!option.valueName().isEmpty())
            l.names += QStringLiteral(" <%1>").arg(option.valueName());
        listed.push_back(l);
        // The toolkit's own options are listed by --help-all, which the
        // parser adds with --help.
        if (option.names().contains(QStringLiteral("help")))
            listed.push_back(
                {QStringLiteral("--help-all"),
                 QCoreApplication::translate("QCommandLineParser", "Displays help including Qt specific options.")});
    }
    return listed;
}

// The width --help is written for: the terminal's, as COLUMNS or the
// terminal itself tells it; 80 when the output goes to no terminal.
int helpWidth()
{
    bool ok = false;
    const int columns = qEnvironmentVariableIntValue("COLUMNS", &ok);
    if (ok && columns > 0)
        return columns;
    winsize size{};
    if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// The words of a paragraph in lines of at most `width` characters, broken
// only between words; a word longer than a line stands alone on its line.
QStringList wrapWords(const QString& text, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

// What --help writes for a terminal `width` characters wide: the usage and
// the description as paragraphs of their own, the options and the file with
// their descriptions in a column of their own, or each below its name where
// the terminal leaves too little room beside them.
QString helpText(int width)
{
    QCommandLineParser parser;
    const std::vector<Listed> listed = describe(parser);
    const auto paragraph = [width](const QString& text) { return wrapWords(text, width).join(QLatin1Char('\n')); };
    const QString program = QCoreApplication::arguments().value(0, QStringLiteral("velmora"));
    QString text =
        paragraph(QCoreApplication::translate("QCommandLineParser", "Usage: %1").arg(program) + QLatin1Char(' ')
                  + QCoreApplication::translate("QCommandLineParser", "[options]") + QStringLiteral(" [file]"))
        + QStringLiteral("\n\n");
    text += paragraph(kDescription) + QStringLiteral("\n\n");
    const std::vector<Listed> arguments{{kFileArgument, kFileArgumentText}};
    qsizetype longest = 0;
    for (const std::vector<Listed>* section : {&listed, &arguments})
        for (const Listed& l : *section)
            longest = std::max(longest, l.names.size());
    const int indent = 2;
    const int column = int(indent + longest + 2);
    const bool beside = width - column >= 30;
    const int start = beside ? column : indent + 4;
    const auto list = [&](const std::vector<Listed>& entries) {
        for (const Listed& l : entries) {
            const QString names = QString(indent, QLatin1Char(' ')) + l.names;
            const QStringList lines = wrapWords(l.description, std::max(width - start, 1));
            if (!beside)
                text += names + QLatin1Char('\n');
            for (qsizetype i = 0; i < lines.size(); ++i)
                text += (i == 0 && beside ? names.leftJustified(start) : QString(start, QLatin1Char(' '))) + lines[i]
                        + QLatin1Char('\n');
        }
    };
    text += QCoreApplication::translate("QCommandLineParser", "Options:") + QLatin1Char('\n');
    list(listed);
    text += QLatin1Char('\n') + QCoreApplication::translate("QCommandLineParser", "Arguments:") + QLatin1Char('\n');
    list(arguments);
    return text;
}

// The file the command line names, as an absolute path; nothing when it
// names none. More than one file ends the program with a message.
std::optional<QString> planFile(const QCommandLineParser& parser)
{
    QStringList files = parser.positionalArguments();
    if (parser.isSet(kPlan))
        files.prepend(parser.value(kPlan));
    if (files.size() > 1) {
        std::fprintf(stderr, "velmora: si apre un file alla volta, non %d: %s\n", int(files.size()),
                     files.join(QStringLiteral(", ")).toLocal8Bit().constData());
        std::exit(1);
    }
    if (files.isEmpty())
        return std::nullopt;
    return QFileInfo(files.front()).absoluteFilePath();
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
    // The window toolkit's options that take a value, which the window
    // application takes out of the arguments later: here they must not leave
    // their values for a file.
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon", "qwindowtitle",
          "session", "style", "stylesheet", "display", "geometry", "title", "name"}) {
        QCommandLineOption toolkit(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        toolkit.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(toolkit);
    }
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(helpText(helpWidth()).toLocal8Bit().constData(), stdout);
        std::exit(0);
    }
    if (parser.isSet(kVerify)) {
        QTextStream out(stdout);
        QTextStream err(stderr);
        const VerifyStatus status = verifyWorkshop(out, err);
        out.flush();
        err.flush();
        std::exit(int(status));
    }
    // Written before any display is needed: without one, the window cannot
    // show the start error and the program ends at its start.
    if (parser.isSet(kStartError)) {
        std::fprintf(stderr, "velmora: VELMORA non può partire. %s\n",
                     parser.value(kStartError).toLocal8Bit().constData());
        return;
    }
    // The program running for the user opens the file, and this start ends.
    if (const std::optional<QString> file = planFile(parser); file && handOverToRunningProgram(*file))
        std::exit(0);
}

CommandLine readCommandLine(const QApplication& application)
{
    QCommandLineParser parser;
    describe(parser);
    parser.process(application);
    CommandLine choices;
    for (const QString& name : parser.optionNames()) {  // in the order given
        if (name == kContrast)
            choices.contrast = true;
        else if (name == kNoContrast)
            choices.contrast = false;
    }
    if (parser.isSet(kStartError))
        choices.startError = parser.value(kStartError);
    choices.planFile = planFile(parser);
    return choices;
}

int showStartError(const QString& reason)
{
    QMessageBox message(QMessageBox::Critical, QStringLiteral("VELMORA"), QStringLiteral("VELMORA non può partire."),
                        QMessageBox::Ok);
    message.setObjectName(QStringLiteral("erroreAvvio"));
    message.setInformativeText(reason);
    message.button(QMessageBox::Ok)->setToolTip(QStringLiteral("chiude il messaggio"));
    // exec() runs its own event loop, so the window responds although main has not entered the
    // application's loop.
    message.exec();
    return 1;
}

bool chooseContrast(std::optional<bool> choice)
{
    const QString group = QStringLiteral("aspetto");
    // This tests whether a choice was given, not its value: --no-contrasto arrives as a present
    // false and overwrites a remembered true.
    if (!choice)
        return readSetting(group, kContrast, false).toBool();
    // A choice that cannot be remembered still holds for this run.
    const QString fault = writeSetting(group, kContrast, *choice);
    if (!fault.isEmpty())
        std::fprintf(stderr, "velmora: la scelta del contrasto vale solo per questo avvio: %s\n", qPrintable(fault));
    return *choice;
}
