/*
 * Lists the day's entries, one row each, with times, title, duration, note and finished pauses.
 * setInputs matches entries to existing rows by id: it refills rows whose entry or names changed,
 * removes those whose entry is gone, and then brings the layout into the new order. setNow is the
 * cheap path for a passing clock and touches the running rows alone. Between calls each id in
 * m_order has a row in m_rowOf, and the layout holds row and rule in turn.
 */
#include "EntryList.h"
#include "ui/look/QtStrings.h"

#include "ListRows.h"
#include "ui/kit/Paragraph.h"
#include "ui/viewmodels/Derived.h"

#include "ui/kit/Focus.h"
#include "ui/kit/HoverRow.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Primitives.h"
#include "ui/look/Icons.h"
#include "ui/look/Paint.h"
#include "ui/look/Text.h"

#include "domain/time.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace hourglen::ui {

namespace {

QString human(Millis ms) {
    return qs(fmtHuman(ms));
}

} // namespace

/// One of today's entries.
class EntryRow : public HoverRow {
public:
    explicit EntryRow(EntryList* list, const Id& id);
    void set(const Entry& entry, const Names& names, Millis now);
    void setNow(Millis now);
    bool running() const { return m_entry && !m_entry->end; }
    QStringList texts() const;
    void setTimesWidth(int width);

private:
    void tokensChanged() override;

    // Empty until the first set(); running() and setNow() allow for that.
    std::optional<Entry> m_entry;
    QVBoxLayout* m_column;
    BaselineLayout* m_line;
    Row* m_times;
    Label* m_timesText;
    Label* m_now;
    Label* m_name;
    Label* m_project;
    ConfidenceMark* m_mark;
    Label* m_figure;
    Button* m_edit;
    Button* m_remove;
    Box* m_below;
    QVBoxLayout* m_belowColumn;
    Label* m_note;
    // One paragraph per finished break, in the order of the entry's breaks.
    std::vector<Paragraph*> m_pauses;
};

EntryRow::EntryRow(EntryList* list, const Id& id)
    : m_column(new QVBoxLayout(this))
    , m_line(new BaselineLayout)
    , m_times(new Row)
    , m_timesText(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute).withTabular()))
    , m_now(new Label(QStringLiteral("now"), TextStyle::body(TextSize::XSmall, ColorRole::Indigo)))
    , m_name(new Label({}, TextStyle::display(TextSize::Medium)))
    , m_project(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute)))
    , m_mark(new ConfidenceMark)
    , m_figure(new Label({}, TextStyle::display(TextSize::Medium).withTabular()))
    , m_edit(fadeControl(Icon::Pencil, QStringLiteral("Edit this entry")))
    , m_remove(fadeControl(Icon::Trash, QStringLiteral("Delete this entry")))
    , m_below(new Box)
    , m_belowColumn(new QVBoxLayout(m_below))
    , m_note(new Label({}, TextStyle::body(TextSize::XSmall, ColorRole::InkMute).withItalic())) {
    const QString qid = qs(id);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_times->row()->setSpacing(0);
    m_times->row()->addWidget(m_timesText);
    m_times->row()->addWidget(m_now);
    m_times->row()->addStretch();
    m_line->addWidget(m_times);
    m_line->addWidget(m_name);
    m_line->addWidget(m_project);
    m_line->addWidget(m_mark);
    m_line->addStretch(1);
    m_line->addWidget(m_figure);
    m_line->addWidget(m_edit);
    m_line->addWidget(m_remove);
    m_column->addLayout(m_line);
    // Short of room, the name wraps rather than shrink to a few letters; its project, after
    // it, gives up its room first.
    m_name->setWrapWhenShort();
    m_note->setWordWrap(true);
    m_belowColumn->setSpacing(2);
    // The times are spoken once, by their column, without the dash.
    m_timesText->setSpokenAs(QString());
    m_now->setSpokenAs(QString());
    m_belowColumn->addWidget(m_note);
    m_column->addWidget(m_below);
    // The lambdas capture the id, not the entry, so they stay right however often the row is
    // refilled. The signals belong to the list, so its users need not know about rows.
    connect(m_edit, &QAbstractButton::clicked, list, [list, qid] { emit list->edit(qid); });
    connect(m_remove, &QAbstractButton::clicked, list, [list, qid] { emit list->remove(qid); });
    tokensChanged();
}

void EntryRow::tokensChanged() {
    const Tokens& t = tokens();
    const int pad = qRound(t.spacing.rowPadY);
    m_column->setContentsMargins(0, pad, 0, pad);
    m_line->setSpacing(qRound(t.px(0.45)));
    HoverRow::tokensChanged();
}

void EntryRow::setTimesWidth(int width) {
    m_times->setFixedWidth(width);
    // Indents the note and pauses to line up with the name: a times column of 90 and a spacing of
    // 7 give 97. The spacing is read at the time of the call.
    m_belowColumn->setContentsMargins(width + m_line->spacing(), 2, 0, 0);
}

void EntryRow::set(const Entry& entry, const Names& names, Millis now) {
    // Kept as a copy so that setNow can work out the duration again without being handed the
    // entry.
    m_entry = entry;
    const bool isRunning = !entry.end;
    const QString start = qs(fmtTimeOfDay(entry.start));
    // For a running entry the text stops after the dash, as in "09:00 – ", and the separate m_now
    // label completes it in its own colour.
    m_timesText->setText(start + QStringLiteral(" – ") +
                         (isRunning ? QString() : qs(fmtTimeOfDay(*entry.end))));
    m_now->setVisible(isRunning);
    // The dash is not spoken.
    m_times->setAccessibleName(start + u' ' +
                               (isRunning ? QStringLiteral("now") : qs(fmtTimeOfDay(*entry.end))));
    m_name->setText(qs(titleOf(names, entry)));
    const Project* project = projectOf(names, entry.projectId);
    const Task* task = taskOf(names, entry.taskId);
    // The project gets its own label only when both a project and a task are found; otherwise the
    // title stands alone.
    m_project->setText(project && task ? QStringLiteral("· ") + qs(project->name) : QString());
    m_project->setAccessibleName(project && task ? qs(project->name) : QString());
    m_project->setVisible(project && task);
    m_mark->setConfidence(entry.confidence);
    m_mark->setVisible(entry.confidence != Confidence::Logged);
    m_note->setText(qs(entry.note));
    m_note->setVisible(!entry.note.empty());

    // A break without an end is still going on and has no length to show, so it is left out. The
    // pointers refer into entry.breaks and are used only within this call.
    std::vector<const Break*> finished;
    for (const Break& b : entry.breaks)
        if (b.to)
            finished.push_back(&b);
    // Paragraphs are reused, and only the difference in number is removed or added. Going from
    // three finished breaks to two drops the last paragraph, and the loop below rewrites the
    // others.
    while (m_pauses.size() > finished.size()) {
        m_belowColumn->removeWidget(m_pauses.back());
        m_pauses.back()->deleteLater();
        m_pauses.pop_back();
    }
    while (m_pauses.size() < finished.size()) {
        m_pauses.push_back(new Paragraph);
        addShown(m_belowColumn, m_pauses.back());
    }
    const TextStyle small = TextStyle::body(TextSize::XSmall, ColorRole::InkMute).withTabular();
    for (std::size_t i = 0; i < finished.size(); ++i) {
        const Break& b = *finished[i];
        std::vector<TextRun> runs;
        // Four is the most a pause can need: the times, a separator, the label and the length.
        runs.reserve(4);
        runs.push_back({QStringLiteral("Paused ") + qs(fmtTimeOfDay(b.from)) + QStringLiteral(" – ") +
                            qs(fmtTimeOfDay(*b.to)),
                        small});
        // With a label the line reads "Paused 12:00 – 12:30 · Lunch · " and then the length;
        // without one, the length follows the times directly.
        if (b.label && !b.label->empty()) {
            runs.push_back({QStringLiteral(" · "), small});
            runs.push_back({qs(*b.label), TextStyle(small).withItalic()});
        }
        runs.push_back({QStringLiteral(" · ") + human(*b.to - b.from), small});
        m_pauses[i]->setRuns(std::move(runs));
    }
    // Hidden when it would be empty, so that its top margin takes no room under the line.
    m_below->setVisible(!entry.note.empty() || !finished.empty());
    setNow(now);
}

void EntryRow::setNow(Millis now) {
    if (m_entry)
        m_figure->setText(human(entryDuration(*m_entry, now)));
}

QStringList EntryRow::texts() const {
    // isVisibleTo asks whether "now" would show if the row did, so the answer is the same while
    // the window is hidden. The first five texts keep their positions, with empty strings for a
    // missing project or note; pauses follow.
    QStringList out{m_timesText->text() + (m_now->isVisibleTo(this) ? m_now->text() : QString()),
                    m_name->text(), m_project->text(), m_figure->text(), m_note->text()};
    for (const Paragraph* p : m_pauses)
        out << p->text();
    return out;
}

EntryList::EntryList(QWidget* parent)
    : Box(parent)
    , m_empty(new EmptyNote(QStringLiteral("No time logged today.")))
    , m_rowsBox(new Box)
    , m_rows(new QVBoxLayout(m_rowsBox)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_empty);
    column->addWidget(m_rowsBox);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // Until setInputs brings entries, the empty note stands in place of the rows.
    m_rowsBox->hide();
}

EntryList::~EntryList() = default;

void EntryList::tokensChanged() {
    // The times column is as wide as the widest pair of times in the system's form.
    const Tokens& t = tokens();
    // 12:58 has two digits in the hour in both the 12-hour and the 24-hour form, so the column
    // fits either. Four pixels are added to spare.
    const QString widest = qs(fmtTimeOfDay(fromLocal(2000, 1, 1, 12, 58))) + QStringLiteral(" – ") +
                           qs(fmtTimeOfDay(fromLocal(2000, 1, 1, 12, 58)));
    const int w = qCeil(textWidth(t.font(TextStyle::body(TextSize::XSmall).withTabular()), widest, true)) + 4;
    for (auto& [id, row] : m_rowOf)
        row->setTimesWidth(w);
    // Stored so that setInputs can give the same width to rows created later, which this loop does
    // not reach.
    setProperty("timesWidth", w);
    Box::tokensChanged();
}

void EntryList::setInputs(const EntryListInputs& inputs) {
    const Names& names = inputs.names;
    const Millis now = inputs.now;
    std::vector<Id> order;
    const int timesWidth = property("timesWidth").toInt();
    // Lives to the end of the function and so spans all the row changes below.
    const LayoutOnce once(m_rowsBox, LayoutOnce::Holds::WidgetAndAncestors);
    for (const auto& ref : inputs.entries) {
        const Entry& e = *ref;
        // For a repeated id the first entry wins; a second would fill the same row again and put
        // it in the layout twice.
        if (std::find(order.begin(), order.end(), e.id) != order.end())
            continue;
        order.push_back(e.id);
        auto it = m_rowOf.find(e.id);
        if (it == m_rowOf.end()) {
            it = m_rowOf.emplace(e.id, new EntryRow(this, e.id)).first;
            it->second->setTimesWidth(timesWidth);
        }
        // For a new id this slot starts out empty and so differs from ref, which makes a fresh row
        // go through set(). Changed names refill every row, since titles and projects come from
        // them.
        auto& filled = m_filledFrom[e.id];
        if (filled != ref || !names.sameAs(m_filledNames)) {
            it->second->set(e, names, now);
            filled = ref;
        } else {
            it->second->setNow(now);
        }
    }
    // Set only after the loop; any earlier, the remaining rows would seem up to date with the new
    // names.
    m_filledNames = names;
    // Runs while m_order still holds the old order, which is needed to find the row that takes a
    // removed one's place.
    for (auto it = m_rowOf.begin(); it != m_rowOf.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            QWidget* row = it->second;
            // The focus passes to the entry in its place, or to the list when none is left.
            EntryRow* const* heir = rowInPlaceOf(it->first, m_order, order, m_rowOf);
            if (heir)
                handFocusOn(row, *heir);
            else
                handFocusOn(row, this, HeirPlace::Itself);
            row->hide();
            // The row and the rule under it.
            const int at = m_rows->indexOf(row);
            if (at >= 0 && at + 1 < m_rows->count())
                if (QWidget* rule = m_rows->itemAt(at + 1)->widget()) {
                    m_rows->removeWidget(rule);
                    rule->deleteLater();
                }
            m_rows->removeWidget(row);
            row->deleteLater();
            m_filledFrom.erase(it->first);
            it = m_rowOf.erase(it);
        } else {
            ++it;
        }
    }
    // The test keeps the unsigned subtraction from wrapping when the list has become shorter.
    const std::size_t added = order.size() >= m_order.size() ? order.size() - m_order.size() : 0;
    // If the old order A, B becomes C, A, B, one is added and the rest matches, so C goes in at 0
    // and its rule at 1. A match also means that no old row was removed. The first fill comes this
    // way too, as an empty old order matches anything.
    if (added > 0 && std::equal(m_order.begin(), m_order.end(), order.begin() + std::ptrdiff_t(added))) {
        // Only newer entries above the rest (work just started): they go in at the top.
        // In list order, as a full re-lay would: the rows join the box in that order.
        for (std::size_t i = 0; i < added; ++i) {
            addShown(m_rows, m_rowOf.at(order[i]), int(2 * i));
            addShown(m_rows, new Rule, int(2 * i + 1));
        }
        m_order = order;
    } else if (order != m_order) {
        // Re-lay the rows in order, each above a thin rule.
        std::vector<QWidget*> rules;
        // Deleting a layout item leaves its widget alive. The rows are still held by m_rowOf, so
        // only the rules need collecting for reuse.
        while (QLayoutItem* item = m_rows->takeAt(0)) {
            if (QWidget* w = item->widget(); w && dynamic_cast<Rule*>(w))
                rules.push_back(w);
            delete item;
        }
        for (const Id& id : order) {
            m_rows->addWidget(m_rowOf.at(id));
            QWidget* rule = rules.empty() ? new Rule : rules.back();
            if (!rules.empty())
                rules.pop_back();
            m_rows->addWidget(rule);
        }
        for (QWidget* spare : rules)
            spare->deleteLater();
        m_order = order;
    }
    m_empty->setVisible(order.empty());
    m_rowsBox->setVisible(!order.empty());
}

// Finished entries are skipped, as their end is already fixed.
void EntryList::setNow(Millis now) {
    for (auto& [id, row] : m_rowOf)
        if (row->running())
            row->setNow(now);
}

QStringList EntryList::rowTexts(int index) const {
    // The index counts in displayed order. Outside it the answer is an empty list; inside it the
    // lookup finds a row, since setInputs keeps m_order and m_rowOf in step.
    if (index < 0 || index >= int(m_order.size()))
        return {};
    return m_rowOf.at(m_order[std::size_t(index)])->texts();
}

} // namespace hourglen::ui
