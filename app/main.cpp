#include "app/commandline.h"
#include "app/wiring.h"
#include "shell/application.h"
#include "shell/contrast.h"
#include "shell/firstframe.h"
#include "shell/shell.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
    answerCommandLine(argc, argv);
    FontConfigReading fonts;  // while the display is connected
    Application application(argc, argv);
    fonts.ready();
    const CommandLine choices = readCommandLine(application);
    setUpToolkit();
    // Before the contrast choice, which is kept in the working folder: a
    // start error uses none.
    if (choices.startError)
        return showStartError(*choices.startError);
    if (chooseContrast(choices.contrast))
        setHighContrast(true);
    Shell shell;
    // A fault of the program in a handler is told in the notice window; the
    // program goes on.
    application.setFaultTeller(
        [&shell](const QString& what) { showNotice(shell, faultNotice(what), QApplication::activeWindow()); });
    installParts(shell);
    // "fine" ends the process at once: the threads of the journal and of
    // the workshop's sync are not waited for.
    shell.setEnding(endAtOnce);
    shell.start();
    takeFiles(shell, choices.planFile);
    return QApplication::exec();
}
