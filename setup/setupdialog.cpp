#include "setupdialog.h"

#include "core/steps.h"
#include "recordstore.h"
#include "shell/app.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

SetupDialog::SetupDialog(App& app, const DialogDescription& description)
    : Form(description.settings, description.controls), app_(app), description_(description)
{
    if (description.picture)
        setPicture("Picture1", description.picture());
    connect(button("Command1"), &QPushButton::clicked, this, [this] { confirm(); });
    if (!description.storeFile)
        return;

    std::vector<RecordStore::Binding> bindings;
    for (const ValueField& v : description.values)
        bindings.push_back({field(v.field), v.column});
    store_ = std::make_unique<RecordStore>(description.storeFile, description.storeTable, grid("DataGrid1"), bindings);
    connect(button("neu"), &QPushButton::clicked, this, [this] { addRecord(); });
    connect(button("loeschen"), &QPushButton::clicked, this, [this] { deleteRecord(); });
}

SetupDialog::~SetupDialog() = default;

RecordStore& SetupDialog::store() const
{
    if (!store_)
        failStep();
    return *store_;
}

// A store that cannot be used, or was just imported, is reported when the
// dialog first shows, in a message that waits for nobody: the dialog is
// usable at once.
void SetupDialog::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    if (storeReported_ || !store_ || (store_->error().isEmpty() && store_->notice().isEmpty()))
        return;
    storeReported_ = true;
    const bool failed = !store_->error().isEmpty();
    auto* message = new QMessageBox(failed ? QMessageBox::Warning : QMessageBox::Information, windowTitle(),
                                    failed ? store_->error() : store_->notice(), QMessageBox::Ok, this);
    message->setObjectName(QStringLiteral("storeMessage"));
    message->setWindowModality(Qt::NonModal);
    message->setAttribute(Qt::WA_DeleteOnClose);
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
    Steps step;
    step([&] { store_->update(); });
}

// "OK": hands each value field's text over to the main window unchanged and
// shows its label, brings the main window forward and discards the dialog.
void SetupDialog::confirm()
{
    Steps step;
    for (const ValueField& v : description_.values) {
        step([&] { app_.main().setText(v.mainField, text(v.field)); });
        step([&] { app_.main().show(v.mainLabel); });
    }
    step([&] { app_.main().present(); });
    step([&] { app_.windows().close(QString::fromUtf8(description_.settings.name)); });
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

void openSetupDialog(App& app, const DialogDescription& description)
{
    const QString name = QString::fromUtf8(description.settings.name);
    Steps step;
    step([&] { app.windows().open(name); });
    step([&] { app.windows().get(name)->giveFocus(description.focusOnOpen); });
}
