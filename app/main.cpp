#include "app/commandline.h"
#include "app/wiring.h"
#include "shell/app.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // Lets the desktop match the windows to the menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELMORA_APP_ID));
    answerCommandLine(argc, argv);
    QApplication application(argc, argv);
    refuseUnknownOptions(application);
    setUpToolkit();
    App app;
    installParts(app);
    app.start();
    return QApplication::exec();
}
