#include "setupdialog.h"

#include "core/steps.h"
#include "recordstore.h"
#include "setup.h"
#include "shell/shell.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <algorithm>

SetupDialog::SetupDialog(Shell& shell, const DialogDescription& description)
    : Form(description.settings, description.controls), shell_(shell), description_(description)
{
    if (description.picture)
        setPicture("Picture1", description.picture());
    connect(button("Command1"), &QPushButton::clicked, this, [this] { confirm(); });
    if (!description.storeFile)
        return;

    store_ = std::make_unique<RecordStore>(description.storeFile, description.storeTable, grid("DataGrid1"),
                                           storeBindings(*this, description));
    // A save the file refuses is told when it happens, above the dialog; as
    // the dialog closes, above the main window, so that it stays on screen.
    store_->onRefusal([this](const QString& message) {
        showStoreMessage(closing_ ? static_cast<QWidget*>(&shell_.main()) : this, windowTitle(), message);
    });
    connect(button("neu"), &QPushButton::clicked, this, [this] { addRecord(); });
    connect(button("loeschen"), &QPushButton::clicked, this, [this] { deleteRecord(); });
}

SetupDialog::~SetupDialog()
{
    // A save tried once more as the store goes says nothing more: the dialog
    // that would name it is going too, and the cause was told as it closed.
    if (store_)
        store_->onRefusal({});
}

RecordStore& SetupDialog::store() const
{
    if (!store_)
        failStep();
    return *store_;
}

// A store that cannot be used, or can only be read, is reported when the
// dialog first shows, in a message that waits for nobody: the dialog is
// usable at once. What an import said is told in a message the operator
// closes first.
void SetupDialog::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    if (store_)
        storeDialogShown(QString::fromUtf8(description_.storeFile), this);
    if (storeReported_ || !store_)
        return;
    storeReported_ = true;
    if (store_->importResult()) {
        // After the dialog has come forward and been made the active window.
        QTimer::singleShot(0, this, [this] { tellImport(); });
        return;
    }
    const QString message = store_->error().isEmpty() ? store_->notice() : store_->error();
    if (!message.isEmpty())
        showStoreMessage(this, windowTitle(), message);
}

// The import's message: in front of the dialog and holding the keyboard
// until the operator closes it, so that no key meant for the dialog (the
// Enter or the space bar that confirms it) takes the unread message away.
// Its icon says how the import went; a damaged file's message offers its
// readable records.
void SetupDialog::tellImport()
{
    const std::optional<jet::ImportResult>& result = store_->importResult();
    if (!result)
        return;
    const QMessageBox::Icon icon = !result->imported ? QMessageBox::Critical
                                   : result->whole   ? QMessageBox::Information
                                                     : QMessageBox::Warning;
    auto* message = new QMessageBox(icon, windowTitle(), result->message, QMessageBox::Ok, this);
    message->setObjectName(QStringLiteral("importMessage"));
    auto* ok = qobject_cast<QPushButton*>(message->button(QMessageBox::Ok));
    ok->setToolTip(QStringLiteral("chiude il messaggio"));
    QPushButton* readable = nullptr;
    if (result->readableOffered) {
        readable = message->addButton(QStringLiteral("importa i record leggibili"), QMessageBox::AcceptRole);
        readable->setObjectName(QStringLiteral("importaLeggibili"));
        readable->setToolTip(QStringLiteral("importa i record che si possono leggere: l'archivio sarà parziale"));
    }
    message->setDefaultButton(ok);
    message->setWindowModality(Qt::WindowModal);
    message->setAttribute(Qt::WA_DeleteOnClose);
    connect(message, &QMessageBox::buttonClicked, this, [this, readable](QAbstractButton* clicked) {
        if (!readable || clicked != readable)
            return;
        Steps step;
        step([&] { store().importReadable(); });
        // The outcome, in a message of its own, once this one has gone.
        QTimer::singleShot(0, this, [this] { tellImport(); });
    });
    message->show();
    message->raise();
    message->activateWindow();
    ok->setFocus(Qt::OtherFocusReason);
}

void showStoreMessage(QWidget* owner, const QString& title, const QString& text)
{
    auto* message = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, owner);
    message->setObjectName(QStringLiteral("storeMessage"));
    message->setWindowModality(Qt::NonModal);
    message->setAttribute(Qt::WA_DeleteOnClose);
    // The focus stays where the operator works: typing goes on in the dialog.
    message->setAttribute(Qt::WA_ShowWithoutActivating);
    message->show();
    // Above the dialog, once the dialog itself has come to the front.
    QTimer::singleShot(0, message, [message] { message->raise(); });
}

// However the dialog is closed, by "OK" or by "fine", what was typed into
// the current record is saved first.
void SetupDialog::closeEvent(QCloseEvent* event)
{
    Form::closeEvent(event);
    if (!event->isAccepted() || !store_)
        return;
    closing_ = true;
    Steps step;
    step([&] { store_->update(); });
}

// "OK": hands each value field's text over to the main window unchanged and
// shows its label, brings the main window forward and discards the dialog.
void SetupDialog::confirm()
{
    Steps step;
    for (const ValueField& v : description_.values) {
        step([&] { shell_.main().setText(v.mainField, text(v.field)); });
        step([&] { shell_.main().show(v.mainLabel); });
    }
    step([&] { shell_.main().present(); });
    step([&] { shell_.windows().close(QString::fromUtf8(description_.settings.name)); });
}

// "nuovo": the store is this dialog's own record set, so taking it and letting
// go of it are no steps of their own.
void SetupDialog::addRecord()
{
    Steps step;
    step([&] { store().update(); });
    step([&] { store().addNew(); });
    step([&] { giveFocus("DataGrid1"); });
}

// "eliminare": no question; the current record goes from the file at once.
void SetupDialog::deleteRecord()
{
    Steps step;
    step([&] { store().update(); });
    step([&] { store().deleteCurrent(); });
}

std::vector<RecordStore::Binding> storeBindings(Form& form, const DialogDescription& description)
{
    std::vector<RecordStore::Binding> bindings;
    for (const ValueField& v : description.values)
        bindings.push_back({form.field(v.field), v.column});
    return bindings;
}

void openSetupDialog(Shell& shell, const DialogDescription& description)
{
    const QString name = QString::fromUtf8(description.settings.name);
    Steps step;
    step([&] { shell.windows().open(name); });
    step([&] { shell.windows().get(name)->giveFocus(description.focusOnOpen); });
}

namespace {

struct ShownHandler {
    QPointer<QObject> owner;
    std::function<void(const QString&, QWidget*)> run;
};

std::vector<ShownHandler>& shownHandlers()
{
    static std::vector<ShownHandler> handlers;
    return handlers;
}

}  // namespace

void whenStoreDialogShown(QObject* owner, std::function<void(const QString& file, QWidget* dialog)> shown)
{
    shownHandlers().push_back({owner, std::move(shown)});
}

void storeDialogShown(const QString& file, QWidget* dialog)
{
    std::vector<ShownHandler>& handlers = shownHandlers();
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(), [](const ShownHandler& h) { return !h.owner; }),
                   handlers.end());
    for (const ShownHandler& h : std::vector<ShownHandler>(handlers))
        if (h.owner)
            h.run(file, dialog);
}
