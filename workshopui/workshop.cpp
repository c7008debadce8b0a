/*
 * Turns the reports of the sync controller into what the user sees: the status label's text, a
 * reread of open stores, and message boxes over the store dialogs. Each report replaces the held
 * lists of conflicts and notices, and tell() draws its boxes from those lists, both after a report
 * and when a store dialog is shown. The button pressed goes back to the controller through
 * resolve() or acknowledge(). Conflicts and notices on pieces are answered at once without a box.
 * The signal is connected in the constructor, and the sync starts only after that.
 */
#include "workshopui/workshop.h"

#include "core/steps.h"
#include "setup/recordstore.h"
#include "setup/recordtable.h"
#include "setup/setup.h"
#include "shell/form.h"
#include "shell/shell.h"
#include "sync/config.h"
#include "sync/worker.h"
#include "workshop/catalogue.h"
#include "workshop/pieces.h"

#include <QDir>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

namespace {

// Below the buttons on the right, in the look of the main window's labels.
const std::vector<Control> kLabel = {
    {Kind::Label, "lbofficina", "", 8040, 6600, 3615, 500, "hidden opaque wrap bg=192,192,255"},
};

const QString kKeepHere = QStringLiteral("valore di questa stazione");
const QString kKeepThere = QStringLiteral("valore dell'altra stazione");

// "raggio 120" or "corda 12, spessore 0,5": a record's values as the dialog
// shows them.
QString describe(const QStringList& columns, const QVariantList& values)
{
    QStringList parts;
    // value(i) gives a null QVariant past the end, so a list shorter than the columns reads
    // "(vuoto)" for the rest instead of failing.
    for (int i = 0; i < columns.size(); ++i)
        parts << QStringLiteral("%1 %2").arg(columns[i], values.value(i).isNull() ? QStringLiteral("(vuoto)")
                                                                                  : showValue(values.value(i)));
    return parts.join(QStringLiteral(", "));
}

// "dalla stazione "A"", as the messages name who made a change.
QString byStation(const QString& station)
{
    return station.isEmpty() ? QStringLiteral("da un'altra stazione")
                             : QStringLiteral("dalla stazione \"%1\"").arg(station);
}

// The box is a child of its owner, so it goes when the dialog is destroyed. It starts with no
// button: the caller adds its own before present().
QMessageBox* message(QWidget* owner, const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, owner->windowTitle(), text, QMessageBox::NoButton, owner);
    box->setObjectName(QStringLiteral("officinaMessage"));
    box->setWindowModality(Qt::NonModal);
    // Closing must destroy the box: the QPointers in Told become null by it, and the destroyed
    // signal takes a notice's id out of noticed_.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Typing goes on in the dialog.
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    return box;
}

// Shown once the handler that opened the dialog is done with it, above it.
void present(QMessageBox* box)
{
    // The box is the timer's context object, so if it is destroyed before the event loop gets
    // here, the lambda does not run.
    QTimer::singleShot(0, box, [box] {
        box->show();
        box->raise();
    });
}

class Workshop : public QObject {
public:
    // The main window is the QObject parent and deletes this object. The current directory is read
    // here, once, as the data folder for both the controller and its tables.
    Workshop(Shell& shell, const WorkshopConfig& config, std::function<void()> piecesArrived)
        : QObject(&shell.main()), shell_(shell), stores_(catalogueStores()), piecesArrived_(std::move(piecesArrived)),
          controller_(config, QDir::currentPath(), workshopTables(QDir::currentPath(), config.station), this)
    {
        setObjectName(QStringLiteral("officina"));
        connect(&controller_, &SyncController::reported, this, [this](const SyncReport& r) { received(r); });
        whenStoreDialogShown(this, [this](const QString& file, QWidget* dialog) { tell(file, dialog); });
        // A default status stands on the label until the first report comes.
        show({});
    }

    void start() { controller_.start(); }

private:
    // The box in which a conflict was asked, and the dialog it was asked over. Both pointers turn
    // null by themselves when their widget is destroyed, so a box lost with its dialog counts as
    // not asked.
    struct Told {
        QPointer<QWidget> dialog;
        QPointer<QMessageBox> box;
    };

    // The pointer leads into stores_, which is filled at construction and not changed afterwards.
    // Null when no store has that server table.
    const CatalogueStore* storeOfTable(const QString& table) const
    {
        for (const CatalogueStore& s : stores_)
            if (s.server == table)
                return &s;
        return nullptr;
    }

    void show(const SyncStatus& status)
    {
        Form& main = shell_.main();
        Steps step;
        step([&] { main.setText("lbofficina", statusText(status)); });
        step([&] { main.control("lbofficina")->setToolTip(status.detail); });
        step([&] { main.show("lbofficina"); });
    }

    // The order matters: the new lists must be in place before asked_ is pruned against them, and
    // the stores are reread before tell() puts questions over their dialogs.
    void received(const SyncReport& report)
    {
        show(report.status);
        // A piece corrected here and at another station at once: the
        // correction made here, the later to reach the server, stays.
        for (const Conflict& c : report.conflicts)
            if (c.table == piecesLayout().server && !piecesDecided_.contains(c.id)) {
                // Marked before it is answered, so a later report that still carries this conflict
                // does not send a second answer.
                piecesDecided_.insert(c.id);
                controller_.resolve(c.id, true);
            }
        // A piece deleted at one station and corrected at another stays,
        // corrected, as a record would; there is no dialog to tell it in.
        for (const Notice& n : report.notices)
            if (n.table == piecesLayout().server && !piecesDecided_.contains(-n.id)) {
                // Conflicts and notices share one set: conflict 7 is kept as 7 and notice 7 as -7.
                // This holds them apart as long as ids are positive.
                piecesDecided_.insert(-n.id);
                controller_.acknowledge(n.id);
            }
        conflicts_ = report.conflicts;
        notices_ = report.notices;
        // A conflict decided (here or by the sync) no longer asks.
        for (auto it = asked_.begin(); it != asked_.end();) {
            const bool open =
                std::any_of(conflicts_.begin(), conflicts_.end(), [&](const Conflict& c) { return c.id == it.key(); });
            // The question is moot, so the box goes without either of its buttons being pressed,
            // and no resolve() follows.
            if (!open && it->box)
                it->box->close();
            // erase() already returns the next entry; advancing an erased iterator would be
            // invalid.
            it = open ? std::next(it) : asked_.erase(it);
        }
        for (const QString& table : report.changedTables) {
            if (const CatalogueStore* store = storeOfTable(table))
                reread(*store);
            else if (table == piecesLayout().server && piecesArrived_)
                piecesArrived_();
        }
        // Every store is gone through, not just those in changedTables, because a conflict or
        // notice can stand in a report that lists no change for its table.
        for (const CatalogueStore& store : stores_)
            if (QWidget* dialog = storeDialog(shell_, store.file))
                tell(store.file, dialog);
    }

    // The store's dialog shows what the sync wrote into the file.
    void reread(const CatalogueStore& store)
    {
        RecordStore* records = openRecordStore(shell_, store.file);
        if (!records)
            return;
        // A value comes back only when there is something to ask: the typed text and the file's
        // values for the same columns, paired by index below.
        const std::optional<RecordStore::Overtaken> overtaken = records->reread();
        if (!overtaken)
            return;
        QWidget* dialog = storeDialog(shell_, store.file);
        QStringList typed;
        for (int i = 0; i < overtaken->columns.size(); ++i)
            typed << QStringLiteral("%1 %2").arg(overtaken->columns[i], overtaken->typed.value(i));
        QMessageBox* box = message(
            dialog, QStringLiteral("Il record che si sta modificando è stato cambiato da un'altra stazione "
                                   "dell'officina.\nScritto qui: %1\nOra nell'archivio: %2\n"
                                   "Quale valore resta?")
                        .arg(typed.join(QStringLiteral(", ")), describe(overtaken->columns, overtaken->inFile)));
        QPushButton* here = box->addButton(kKeepHere, QMessageBox::AcceptRole);
        box->addButton(kKeepThere, QMessageBox::RejectRole);
        // The box stays open while other events run, so the store may be gone by the time a button
        // is pressed; the answer is then dropped.
        const QPointer<RecordStore> target = records;
        connect(box, &QMessageBox::buttonClicked, this, [target, here](QAbstractButton* clicked) {
            if (!target)
                return;
            Steps step;
            step([&] { clicked == here ? target->keepTyped() : target->dropTyped(); });
        });
        present(box);
    }

    // The conflicts and notices of one store, above its dialog.
    void tell(const QString& file, QWidget* dialog)
    {
        const CatalogueStore* store = nullptr;
        for (const CatalogueStore& s : stores_)
            if (s.file == file)
                store = &s;
        if (!store || !dialog)
            return;
        for (const Conflict& c : conflicts_) {
            if (c.table != store->server)
                continue;
            const QString text = QStringLiteral("Questo record è stato modificato qui e, nello stesso tempo, %1.\n"
                                                "Qui: %2\n%3: %4\nQuale valore resta?")
                                     .arg(byStation(c.station), describe(store->columns, c.here),
                                          c.station.isEmpty() ? QStringLiteral("Altrove")
                                                              : QStringLiteral("Stazione \"%1\"").arg(c.station),
                                          describe(store->columns, c.there));
            // The first look-up creates an empty entry, whose null box leads on to a new question.
            // The reference stays good to the end of the pass, as nothing in between adds to
            // asked_.
            Told& told = asked_[c.id];
            // A further report on an open conflict only refreshes the text, so boxes do not pile
            // up. With another dialog, or after the box is gone, the question is asked anew.
            if (told.box && told.dialog == dialog) {
                told.box->setText(text);  // typed again here, or changed again there
                continue;
            }
            QMessageBox* box = message(dialog, text);
            QPushButton* here = box->addButton(kKeepHere, QMessageBox::AcceptRole);
            box->addButton(kKeepThere, QMessageBox::RejectRole);
            // The id is captured by value: c belongs to conflicts_, which the next report replaces
            // while the box may still be open. True means the value of this station stays.
            connect(box, &QMessageBox::buttonClicked, this,
                    [this, id = c.id, here](QAbstractButton* clicked) { controller_.resolve(id, clicked == here); });
            told = {dialog, box};
            present(box);
        }
        for (const Notice& n : notices_) {
            // noticed_ holds the ids whose box exists now, which keeps a second report from
            // opening the same notice twice.
            if (n.table != store->server || noticed_.contains(n.id))
                continue;
            const QString text =
                n.kind == NoticeKind::KeptAsNew
                    ? QStringLiteral("Il record modificato qui era stato eliminato %1: il valore modificato (%2) è "
                                     "stato salvato come nuovo record.")
                          .arg(byStation(n.station), describe(store->columns, n.values))
                    : QStringLiteral("Il record eliminato qui era stato modificato %1: è stato ripristinato con il "
                                     "valore %2.")
                          .arg(byStation(n.station), describe(store->columns, n.values));
            QMessageBox* box = message(dialog, text);
            box->addButton(QMessageBox::Ok);
            noticed_.insert(n.id);
            // Told once read: a notice closed unread with its dialog comes
            // again at the next opening.
            connect(box, &QMessageBox::buttonClicked, this, [this, id = n.id] {
                // Reading the notice takes it out of notices_ as well, so when the box is
                // destroyed and its id leaves noticed_, the next tell() does not find it again in
                // this list.
                controller_.acknowledge(id);
                notices_.erase(std::remove_if(notices_.begin(), notices_.end(),
                                              [id](const Notice& told) { return told.id == id; }),
                               notices_.end());
            });
            // Runs however the box ends. If notice 5 goes down with its dialog unread, 5 leaves
            // noticed_ but is still in notices_, so tell() shows it over the next dialog.
            connect(box, &QObject::destroyed, this, [this, id = n.id] { noticed_.remove(id); });
            present(box);
        }
    }

    Shell& shell_;
    std::vector<CatalogueStore> stores_;
    std::function<void()> piecesArrived_;
    SyncController controller_;
    // As the last report gave them; a notice also leaves its list when its button is pressed.
    QList<Conflict> conflicts_;
    QList<Notice> notices_;
    // By conflict id; an entry lasts until a report no longer carries that conflict.
    QHash<qint64, Told> asked_;
    QSet<qint64> noticed_;
    QSet<qint64> piecesDecided_;  // conflicts decided (their ids) and notices taken (less their ids)
};

}  // namespace

void installWorkshop(Shell& shell, std::function<void()> piecesArrived)
{
    // Added before the configuration is looked at, so the control exists at every station; without
    // a workshop it simply stays hidden.
    shell.main().addControls(kLabel);
    const WorkshopConfig config = readWorkshopConfig();
    if (!config.configured)
        return;
    auto* workshop = new Workshop(shell, config, std::move(piecesArrived));
    // Once the main window's first frame is painted: loading the database
    // driver and its libraries, on the worker's thread, never delays it.
    shell.afterFirstFrame([workshop] { workshop->start(); });
}
