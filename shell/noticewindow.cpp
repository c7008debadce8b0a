#include "noticewindow.h"

#include "shell/desktop.h"
#include "shell/shell.h"

#include <QEvent>

namespace {

const FormSettings kSettings{"hinweis", QStringLiteral("messagio"), 4752, 1932, QColor(255, 128, 128), 7068, 840};

const std::vector<Control> kControls = {
    {Kind::Memo, "hinweis", "", 480, 240, 3735, 1215, "locked pt=12 bold tab=1"},
    {Kind::Button, "Command1", "OK", 3720, 1560, 615, 375, "bg=0,255,0 tab=0"},
};

}  // namespace

NoticeWindow::NoticeWindow(Shell& shell) : Form(kSettings, kControls), main_(&shell.main())
{
    // The operator dismisses the notice with Enter or Space as soon as it
    // opens; the text can still be selected with the mouse or after Tab.
    button("Command1")->setFocus(Qt::OtherFocusReason);
    // "OK": closes the notice.
    connect(button("Command1"), &QPushButton::clicked, this,
            [&shell] { shell.windows().close(QStringLiteral("hinweis")); });
}

void NoticeWindow::belongTo(QWidget* owner)
{
    owner = owner ? owner->window() : nullptr;
    if (!owner || owner == this || owner->isHidden())
        owner = main_;
    if (!owner)
        return;
    if (owner_ && owner_ != owner)
        owner_->removeEventFilter(this);
    if (owner_ != owner)
        owner->installEventFilter(this);
    owner_ = owner;
    keepInFrontOf(this, owner);
}

// The window the notice belongs to goes: the notice stays in front of the
// main window.
bool NoticeWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == owner_ && owner_ != main_ && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy))
        belongTo(main_);
    return Form::eventFilter(watched, event);
}
