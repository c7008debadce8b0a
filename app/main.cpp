#include "app/wiring.h"
#include "shell/app.h"
#include "shell/desktop.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    loadQtTranslations();  // the printer dialog and context menus in the operator's language
    App app;
    installParts(app);
    app.start();
    return QApplication::exec();
}
