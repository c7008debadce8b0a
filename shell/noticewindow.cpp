#include "noticewindow.h"

#include "shell/shell.h"

namespace {

const FormSettings kSettings{"hinweis", QStringLiteral("messagio"), 4752, 1932, QColor(255, 128, 128), 7068, 840};

const std::vector<Control> kControls = {
    {Kind::Memo, "hinweis", "", 480, 240, 3735, 1215, "locked pt=12 bold tab=1"},
    {Kind::Button, "Command1", "OK", 3720, 1560, 615, 375, "bg=0,255,0 tab=0"},
};

}  // namespace

NoticeWindow::NoticeWindow(Shell& shell) : Form(kSettings, kControls)
{
    // The operator dismisses the notice with Enter or Space as soon as it
    // opens; the text can still be selected with the mouse or after Tab.
    button("Command1")->setFocus(Qt::OtherFocusReason);
    // "OK": closes the notice.
    connect(button("Command1"), &QPushButton::clicked, this,
            [&shell] { shell.windows().close(QStringLiteral("hinweis")); });
}
