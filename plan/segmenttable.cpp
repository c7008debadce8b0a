/*
 * Shows the segments of a part as an editable grid and supplies the editors for its cells. What
 * the user types lives in part_ and readings_, which run in parallel with one entry per row; the
 * computed cells are read by row from plan_, which stays empty after setPart until setPlan hands
 * one in. An edit goes from the editor through setModelData to setData, which asks refusal first,
 * lets apply change the segment, then signals the row and calls edited_. Readings leave that path
 * early: they change no segment and go to readingTake_ instead.
 */
#include "plan/segmenttable.h"

#include "core/steps.h"
#include "shell/form.h"

#include <QComboBox>
#include <QFont>
#include <QKeyEvent>

namespace {

// Describes one column. A column without a field takes no typed number: it is either a choice from
// a list or computed, and fieldRefusal tells these apart.
struct ColumnInfo {
    const char* title;
    std::optional<SegmentField> field;  // the number the cell holds, where it is typed
    ArcGiven given = ArcGiven::None;    // the arc quantity the cell gives
};
// Indexed directly by the column enumerators, so the order here must match them. A row out of
// place would give a column the wrong heading, the wrong number check and the wrong arc quantity.
const ColumnInfo kColumns[SegmentTable::Columns] = {
    {"n.", {}},
    {"tipo", {}},
    {"lunghezza\nmm", SegmentField::Length},
    {"raggio\nmm", SegmentField::Radius},
    {"angolo\n°", SegmentField::Angle, ArcGiven::Angle},
    {"sviluppo\nmm", SegmentField::ArcLength, ArcGiven::Length},
    {"corda\nmm", SegmentField::Chord, ArcGiven::Chord},
    {"freccia\nmm", SegmentField::Rise, ArcGiven::Rise},
    {"verso", {}},
    {"raggio di\ncurvatura", {}},
    {"capovolgere", {}},
    {"impostazione\nmm", {}},
    {"origine\ndell'impostazione", {}},
    {"lettura\nattesa", {}},
    {"segno\ninizio", {}},
    {"segno\nfine", {}},
    {"lettura\nmm", SegmentField::Reading},
};

QString length(double v) { return showPlanLength(v); }

// The radius and turn of the arc nearest before the row, or after it.
const Segment* nearestArc(const Part& part, int row)
{
    // An arc before the row wins even if one after it is closer: with arcs at rows 0 and 4, row 3
    // gets the one at row 0. The row itself is skipped. The pointer returned is good only while
    // the segments vector is unchanged.
    for (int i = row - 1; i >= 0; --i)
        if (part.segments[std::size_t(i)].kind == SegmentKind::Arc)
            return &part.segments[std::size_t(i)];
    for (std::size_t i = std::size_t(row) + 1; i < part.segments.size(); ++i)
        if (part.segments[i].kind == SegmentKind::Arc)
            return &part.segments[i];
    return nullptr;
}

}  // namespace

SegmentTable::SegmentTable(QObject* parent) : QAbstractTableModel(parent) {}

void SegmentTable::setPart(const Part& part, std::vector<QString> readings)
{
    beginResetModel();
    part_ = part;
    readings_ = std::move(readings);
    // Makes the two lists equally long: missing readings become empty strings and surplus ones are
    // dropped, so a row can index both.
    readings_.resize(part_.segments.size());
    // The former plan belongs to other segments; without this its results would show beside the
    // new ones until setPlan is called.
    plan_ = BendPlan();
    endResetModel();
}

void SegmentTable::setPlan(const BendPlan& plan)
{
    plan_ = plan;
    // An empty table has no last row to name, as rowCount() - 1 would be -1.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1));
}

void SegmentTable::insertSegment(int row, const Segment& segment)
{
    // Out-of-range rows are accepted: -1 inserts at the top, and anything past the end appends.
    // Clamping must precede beginInsertRows, which has to announce the real position.
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    part_.segments.insert(part_.segments.begin() + row, segment);
    // Keeps the readings below the new row with their own segments. plan_ is not shifted, which is
    // why lookups in it check the row against its size.
    readings_.insert(readings_.begin() + row, QString());
    endInsertRows();
}

void SegmentTable::removeSegment(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    part_.segments.erase(part_.segments.begin() + row);
    readings_.erase(readings_.begin() + row);
    if (!part_.segments.empty())
        part_.segments.front().kink = 0;  // the first segment meets nothing before it
    endRemoveRows();
}

int SegmentTable::rowCount(const QModelIndex& parent) const
{
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(part_.segments.size());
}

int SegmentTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns; }

// These texts make a round trip: the combo box offers them, setEditorData finds the current one by
// its shown text, and kindNamed or turnNamed reads the chosen one back.
QStringList SegmentTable::choices(int column)
{
    if (column == Kind)
        return {kindName(SegmentKind::Straight), kindName(SegmentKind::Arc)};
    if (column == TurnColumn)
        return {turnName(Turn::Left), turnName(Turn::Right)};
    return {};
}

// Gives the text of a cell for both display and editing. An empty string stands for a value not
// given, not computed, or not applicable to this kind of segment.
QString SegmentTable::shown(int row, int column) const
{
    const Segment& s = part_.segments[std::size_t(row)];
    const SegmentPlan* p = std::size_t(row) < plan_.segments.size() ? &plan_.segments[std::size_t(row)] : nullptr;
    const bool arc = s.kind == SegmentKind::Arc;
    // Gates most computed cells: the segment must be an arc, the plan must reach this row, and the
    // plan must have solved it.
    const bool known = arc && p && p->known;
    switch (column) {
    case Number:
        return QString::number(row + 1);
    case Kind:
        return kindName(s.kind);
    case Length:
        return !arc && s.length > 0 ? length(s.length) : QString();
    case Radius:
        return arc && s.radius > 0 ? length(s.radius) : QString();
    case Angle:
    case ArcLength:
    case Chord:
    case Rise: {
        if (!arc)
            return {};
        // The typed quantity comes from the segment itself and is tested before the plan, so it
        // stays visible when the arc cannot be computed yet.
        if (s.given == kColumns[column].given)
            return s.value > 0 ? length(s.value) : QString();
        if (!known)
            return {};
        // Relies on Angle, ArcLength, Chord and Rise being consecutive columns in this order:
        // Chord minus Angle is 2, which picks p->chord.
        const double values[] = {p->angle, p->length, p->chord, p->rise};
        return length(values[column - Angle]);
    }
    case TurnColumn:
        return arc ? turnName(s.turn) : QString();
    case Bending:
        return known ? length(p->bendingRadius) : QString();
    case TurnOver:
        return known && p->turnOver ? QStringLiteral("capovolgere") : QString();
    case Setting:
        return known && p->setting.valid ? showFixed4(p->setting.setting) : QString();
    case Source:
        return known ? sourceName(p->setting.source) : QString();
    case Expected: {
        if (!known || !p->setting.readingValid)
            return {};
        QString text = showNumber(p->setting.reading);
        if (p->setting.bandValid)
            text += QStringLiteral(" ± ") + length(p->setting.band.value());
        return text;
    }
    case StartMark:
        // The marks apply to straights as well as arcs, so they depend on the cut being known for
        // the whole plan and not on this arc being solved.
        return p && plan_.cutKnown ? length(p->startMark) : QString();
    case EndMark:
        return p && plan_.cutKnown ? length(p->endMark) : QString();
    case Reading:
        return readings_[std::size_t(row)];
    }
    return {};
}

QVariant SegmentTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int column = index.column();
    const Segment& s = part_.segments[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return shown(index.row(), column);
    case Qt::TextAlignmentRole:
        return int((column == Kind || column == TurnColumn || column == TurnOver || column == Source ? Qt::AlignLeft
                                                                                                     : Qt::AlignRight)
                   | Qt::AlignVCenter);
    case Qt::FontRole:
        // The quantity an arc is given by, in bold: the others follow from it.
        if (s.kind == SegmentKind::Arc && kColumns[column].given != ArcGiven::None
            && kColumns[column].given == s.given) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case Qt::ToolTipRole:
        if (column >= Angle && column <= Rise && s.kind == SegmentKind::Arc)
            return QStringLiteral("si scrive uno fra angolo, sviluppo, corda e freccia (in grassetto quello scritto); "
                                  "gli altri ne seguono");
        if (column == Reading && s.kind == SegmentKind::Arc)
            return QStringLiteral("lettura dell'archimetro sull'arco curvato: registra il pezzo con l'impostazione "
                                  "della riga");
        return {};
    }
    return {};
}

QVariant SegmentTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and sections out of range go to the base class, which also keeps kColumns from
    // being read past its end.
    if (orientation != Qt::Horizontal || section < 0 || section >= Columns)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kColumns[section].title);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags SegmentTable::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.row() >= rowCount())
        return f;
    // The kind decides what can be typed: a straight takes only its length, an arc everything
    // editable except the length. Changing the kind therefore also changes which cells of the row
    // open.
    const bool arc = part_.segments[std::size_t(index.row())].kind == SegmentKind::Arc;
    switch (index.column()) {
    case Kind:
        return f | Qt::ItemIsEditable;
    case Length:
        return arc ? f : f | Qt::ItemIsEditable;
    case Radius:
    case Angle:
    case ArcLength:
    case Chord:
    case Rise:
    case TurnColumn:
    case Reading:
        return arc ? f | Qt::ItemIsEditable : f;
    default:
        return f;
    }
}

// Returns the reason a text cannot go into a cell, or an empty string if it can. apply depends on
// this check, as it dereferences kindNamed and turnNamed without testing them.
QString SegmentTable::fieldRefusal(int row, int column, const QString& text) const
{
    if (column == Kind)
        return kindNamed(text) ? QString() : QStringLiteral("Il tipo deve essere \"diritto\" o \"arco\"!");
    if (column == TurnColumn)
        return turnNamed(text) ? QString() : QStringLiteral("Il verso deve essere \"sinistra\" o \"destra\"!");
    if (!kColumns[column].field || !(flags(index(row, column)) & Qt::ItemIsEditable))
        return QStringLiteral("Questa casella non si scrive.");
    // Must come before the number is read, since an empty text is how a reading is cleared.
    if (column == Reading && text.trimmed().isEmpty())
        return {};  // no reading
    const CellValue value = readSegmentField(*kColumns[column].field, text);
    if (!value.value)
        return value.reason;
    // The owner's check runs last, on a text already known to be a number.
    if (column == Reading && readingCheck_)
        return readingCheck_(row, text);
    return {};
}

// Besides returning the message, this passes it to refused_, so calling it has an effect outside
// the table. An empty result means accepted.
QString SegmentTable::refusal(const QModelIndex& index, const QString& text) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const QString reason = fieldRefusal(index.row(), index.column(), text);
    if (reason.isEmpty())
        return {};
    // Row 0 is told as "Tratto 1". Text and reason go in one arg call, so a "%3" typed by the user
    // is not taken for a placeholder.
    const QString told = QStringLiteral("Tratto %1: \"%2\" non accettato. %3").arg(index.row() + 1).arg(text, reason);
    if (refused_)
        refused_(index.row(), told);
    return told;
}

// Writes an accepted text into the segment. It neither checks nor signals; setData does both
// around it.
void SegmentTable::apply(int row, int column, const QString& text)
{
    Segment& s = part_.segments[std::size_t(row)];
    if (column == Kind) {
        const SegmentKind kind = *kindNamed(text);
        if (kind == s.kind)
            return;
        const SegmentPlan* p = std::size_t(row) < plan_.segments.size() ? &plan_.segments[std::size_t(row)] : nullptr;
        Segment changed;
        if (kind == SegmentKind::Arc) {
            // A straight bent over the same length, as the arc nearest to it.
            const Segment* near = nearestArc(part_, row);
            // A straight of 500 beside a right-hand arc of radius 200 becomes a right-hand arc of
            // radius 200 with a given length of 500. With no other arc in the part the radius is
            // 0, which shows as an empty cell to fill in.
            changed = Segment::arc(near ? near->radius : 0, ArcGiven::Length, s.length, near ? near->turn : Turn::Left);
        } else {
            // The straight takes the arc's computed length, whichever quantity the arc was given
            // by. If the plan has not solved the arc, the length is 0 and its cell shows empty.
            changed = Segment::straight(p && p->known ? p->length : 0);
        }
        // The segment was built anew, so what does not depend on its kind has to be carried over
        // before it replaces the old one.
        changed.kink = s.kink;
        changed.kept = s.kept;
        s = changed;
        return;
    }
    if (column == TurnColumn) {
        s.turn = *turnNamed(text);
        return;
    }
    const double value = readNumber(text).value();
    if (column == Length)
        s.length = value;
    else if (column == Radius)
        s.radius = value;
    else {
        // Typing one of the four arc quantities makes it the given one. On an arc given by an
        // angle of 90, typing 300 under "sviluppo" leaves length 300 as the only stored value, and
        // the angle is then read from the plan.
        s.given = kColumns[column].given;
        s.value = value;
    }
}

bool SegmentTable::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount())
        return false;
    const int row = index.row(), column = index.column();
    const QString text = value.toString();
    if (column == Reading) {
        Steps step;
        // Starts as the trimmed text, so an empty entry stays empty; the step below replaces it
        // with the number in its shown form, the form readings_ is compared in.
        QString reading = text.trimmed();
        step([&] { reading = showNumber(readNumber(text)); });
        // The same reading confirmed again is the same piece.
        if (reading == readings_[std::size_t(row)])
            return true;
        if (!refusal(index, text).isEmpty())
            return false;
        // Clearing a reading only empties the cell; nothing is handed over.
        if (!reading.isEmpty() && readingTake_)
            readingTake_(row, text);
        readings_[std::size_t(row)] = reading;
        emit dataChanged(index, index);
        return true;
    }
    // Compares with the shown text, so leaving a cell untouched writes nothing. Otherwise a
    // computed arc quantity would become the given one just by being opened and confirmed.
    if (text == shown(row, column))
        return true;
    if (!refusal(index, text).isEmpty())
        return false;
    Steps step;
    if (!step([&] { apply(row, column, text); }))
        return false;
    // The whole row is signalled, because a new kind or given quantity changes which cells are
    // filled, bold or editable.
    emit dataChanged(this->index(row, 0), this->index(row, Columns - 1));
    // Called once the segment holds the new value, so the owner can work out a plan from it and
    // return it through setPlan.
    if (edited_)
        edited_();
    return true;
}

// ---- SegmentDelegate ------------------------------------------------------

SegmentDelegate::SegmentDelegate(SegmentTable* table, QObject* parent) : QStyledItemDelegate(parent), table_(table) {}

QWidget* SegmentDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    QWidget* editor = nullptr;
    if (SegmentTable::isChoice(index.column())) {
        auto* choice = new QComboBox(parent);
        choice->setObjectName(QStringLiteral("sceltacella"));
        choice->addItems(SegmentTable::choices(index.column()));
        // A choice made is confirmed at once.
        auto* self = const_cast<SegmentDelegate*>(this);
        // activated fires on a choice by the user, not when setEditorData sets the index, so
        // filling the box does not commit it. The commit must precede the close, as it reads the
        // text from the open editor.
        connect(choice, &QComboBox::activated, self, [self, choice] {
            emit self->commitData(choice);
            emit self->closeEditor(choice);
        });
        editor = choice;
    } else {
        auto* field = new Field(parent);
        field->setObjectName(QStringLiteral("cella"));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        editor = field;
    }
    // eventFilter receives only the editor object, and finds its cell again through these two
    // properties.
    editor->setProperty("row", index.row());
    editor->setProperty("column", index.column());
    return editor;
}

void SegmentDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* choice = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 for a text not in the list; the first choice is then selected.
        choice->setCurrentIndex(std::max(0, int(choice->findText(text))));
    } else if (auto* field = qobject_cast<QLineEdit*>(editor)) {
        field->setText(text);
        field->selectAll();
    }
}

// The result of setData is not used: a refused text leaves the cell as it was, and the reason has
// already gone out through refused_.
void SegmentDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* choice = qobject_cast<QComboBox*>(editor))
        model->setData(index, choice->currentText(), Qt::EditRole);
    else if (auto* field = qobject_cast<QLineEdit*>(editor))
        model->setData(index, field->text(), Qt::EditRole);
}

// Enter in a field confirms only a text the cell can take: otherwise the
// reason is told and the field stays open with the text to correct.
bool SegmentDelegate::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* field = qobject_cast<QLineEdit*>(object);
        if (field && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            const QModelIndex index = table_->index(field->property("row").toInt(), field->property("column").toInt());
            const QString text = field->text();
            // Unchanged text passes without a check, so an empty cell can be confirmed empty.
            // Returning true below keeps the key from the base class, which would commit the text
            // and close the editor.
            if (text != index.data(Qt::EditRole).toString() && !table_->refusal(index, text).isEmpty()) {
                field->selectAll();
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
