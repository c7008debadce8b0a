/*
 * Ties two window names to the functions that build them and reaches the windows by those names
 * afterwards. The checks read the main window's state, put up a notice for the first thing missing
 * and answer false, so one call shows at most one notice.
 */
#include "shell/app.h"

#include "core/steps.h"
#include "shell/form.h"
#include "shell/mainwindow.h"
#include "shell/noticewindow.h"

App::App()
{
    windows_.define(QStringLiteral("Eingang"), [this] { return new MainWindow(*this); });
    windows_.define(QStringLiteral("hinweis"), [this] { return new NoticeWindow(*this); });
}

Form& App::main() { return *windows_.get(QStringLiteral("Eingang")); }

void App::start()
{
    Form& window = main();
    window.present();
    window.button("material")->setFocus(Qt::OtherFocusReason);
}

void showNotice(App& app, const QString& text)
{
    Steps step;
    step([&] { app.windows().open(QStringLiteral("hinweis")); });
    step([&] { app.windows().get(QStringLiteral("hinweis"))->setText("hinweis", text); });
}

bool baseDataCheck(App& app)
{
    struct Required {
        const char* field;
        const char* notice;
    };
    static const Required required[] = {
        {"txtmat", "Prego, indicare dati materiale!"},
        {"txtmas", "Prego indicare macchina!"},
        {"txtrolle", "Prego indicare rulli!"},
    };
    Steps step;
    for (const Required& r : required) {
        // Zero and negative numbers count as missing. With txtmat 3 and txtmas 0 the machine
        // notice appears and txtrolle is not looked at.
        if (step.test([&] { return !(readNumber(app.main().text(r.field)) > Real(0)); })) {
            showNotice(app, QString::fromUtf8(r.notice));
            return false;
        }
    }
    return true;
}

bool arcMeterCheck(App& app)
{
    Steps step;
    // The choice is read from the label's visibility alone, so showing or hiding lbbruecke
    // elsewhere changes this answer.
    if (step.test([&] { return !app.main().isShown("lbbruecke"); })) {
        showNotice(app, QStringLiteral("Prego indicare archimetro!"));
        return false;
    }
    return true;
}
