/*
 * Shows a table of rows with share and time above a grand total, and reuses row widgets from one
 * redraw to the next. A new table, a row opened or shut and a change of look all lead to
 * rebuild(), which holds the keyboard focus around rebuildRows(). That method compares each wanted
 * row with the widgets at the same position, then keeps them, refills them or has makePiece()
 * build new ones. Closed rows left over wait hidden in m_spare, and the column is laid out again
 * just when the set or order of widgets has changed.
 */
#include "Totals.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Button.h"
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

// takeAt() hands the item to the caller, so each one is deleted here. Widgets are hidden at once
// but deleted from the event loop, as one of them may still be handling an event. A nested layout
// is emptied first and then goes with its item.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

} // namespace

Totals::Totals(QWidget* parent)
    : Box(parent)
    , m_body(new QWidget(this))
    , m_column(new QVBoxLayout(m_body)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void Totals::tokensChanged() {
    Box::tokensChanged();
    // Before the first build there are no rows to make again.
    if (m_built) {
        // Another look: every row is made again in it.
        m_pieces.clear();
        // Spare rows were taken out of the column, so clearLayout() cannot reach them. They hold
        // fonts and sizes of the old look and must not be reused.
        for (Piece& spare : std::exchange(m_spare, {}))
            for (QWidget* w : {spare.line, spare.rule})
                w->deleteLater();
        // Both widgets go with the column below. The null figure also tells rebuildRows() to make
        // a new total and lay everything out.
        m_totalFigure = nullptr;
        m_emptyNote = nullptr;
        clearLayout(m_column);
        rebuild();
    }
}

void Totals::setTable(const TotalsTable& table) {
    // The m_built test lets a first table through even when it equals the default empty one;
    // otherwise the note for an empty period would never be made.
    if (m_built && table == m_table)
        return;
    m_table = table;
    rebuild();
}

// The id is remembered even if the current table has no such row. Rows that look the same
// afterwards keep their widgets, so opening one row doesn't build the others anew.
void Totals::setOpen(const std::string& rowId, bool open) {
    if (open)
        m_open.insert(rowId);
    else
        m_open.erase(rowId);
    rebuild();
}

void Totals::rebuild() {
    m_built = true;
    // A chevron holding the focus comes back as its row's new chevron.
    FocusKeeper keep(this);
    rebuildRows();
    keep.restore();
}

namespace {

QString chevronName(bool open, const QString& name) {
    return (open ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + name;
}

} // namespace

void Totals::rebuildRows() {
    m_lines.clear();
    const Tokens& t = tokens();
    // One width for the time column, measured from a sample text, so the figures of rows and tasks
    // line up.
    const int figureWidth = qCeil(textWidth(t.font(TextStyle::display(TextSize::Medium).withTabular()),
                                            QStringLiteral("000h 00m"), true));
    const bool empty = m_table.rows.empty();
    // A row that shows the same as before keeps its widgets; a closed row that stays closed
    // takes its new words in place; only the others are made again. Switching the period
    // then redraws figures rather than building the table anew.
    std::vector<Piece> pieces;
    pieces.reserve(m_table.rows.size());
    // True once the column has to be refilled: the row count differs, the total doesn't exist yet,
    // or a widget is added below.
    bool moved = m_pieces.size() != m_table.rows.size() || !m_totalFigure;
    // Each row shown on a visible page would lay the whole page out again.
    const LayoutOnce once(m_body, LayoutOnce::Holds::WidgetAndAncestors);
    int n = 0;
    for (const TotalRow& row : m_table.rows) {
        const std::size_t at = std::size_t(n);
        ++n;
        Piece wanted;
        wanted.id = row.id;
        // A row without children is drawn shut, but its id stays in m_open, so it opens again in a
        // period where it has some.
        wanted.open = m_open.count(row.id) > 0 && !row.children.empty();
        const QString name = qs(row.name);
        // Each share is rounded by itself, so a column need not add up to 100: 30 of 90 minutes is
        // 33.3 and shows 33%, and three such rows make 99. A total of zero gives 0% and avoids the
        // division.
        const int share =
            m_table.total > 0 ? int(roundHalfUp(double(row.ms) / double(m_table.total) * 100)) : 0;
        const QString shareText = QString::number(share) + u'%';
        const QString rowLine = name + u'|' + shareText + u'|' + human(row.ms);
        m_lines << rowLine;
        QStringList childLines;
        if (wanted.open)
            for (const TotalChild& child : row.children)
                childLines << QStringLiteral("  ") + qs(child.name) + u'|' + human(child.ms);
        m_lines << childLines;
        // Everything a row displays must be part of this text, or a stale row would be kept below.
        // The number of children counts for a shut row too, because it decides whether the chevron
        // is enabled.
        wanted.shows =
            QStringList{qs(row.id), QString::number(n), rowLine, QString::number(row.children.size()),
                        wanted.open ? QStringLiteral("open") : QStringLiteral("shut")}
                .join(u'\n') +
            u'\n' + childLines.join(u'\n');
        // Rows are matched by position, not by id: after an insertion at the top, the later rows
        // find another row's widgets and refill them.
        Piece* old = at < m_pieces.size() ? &m_pieces[at] : nullptr;
        if (old && old->shows == wanted.shows) {
            pieces.push_back(std::move(*old));
            // Moving a Piece copies its raw pointers, so the old one is marked as taken by hand.
            // The loop over leftovers skips pieces without a line.
            old->line = nullptr;
            continue;
        }
        // A closed row takes a closed row's words in place: its own old one, else one put
        // by when the table was shorter.
        Piece* reuse = nullptr;
        // An open row isn't refilled, since its task lines would have to change as well. Spares
        // serve just the positions beyond the end of the old table.
        if (!wanted.open && old && !old->open)
            reuse = old;
        else if (!wanted.open && !old && !m_spare.empty())
            reuse = &m_spare.back();
        if (reuse) {
            Piece& p = *reuse;
            p.id = wanted.id;
            p.shows = wanted.shows;
            p.chevron->setAccessibleName(chevronName(false, name));
            p.chevron->setEnabled(!row.children.empty());
            setFocusKey(p.chevron, qs(row.id));
            p.number->setText(QString::number(n) + u'.');
            p.name->setText(name);
            p.share->setText(shareText);
            p.figure->setText(human(row.ms));
            // A spare is not in the column yet, whereas the row's own old widgets already sit in
            // the right place.
            if (reuse != old)
                moved = true;
            pieces.push_back(std::move(p));
            reuse->line = nullptr;
            // Popped last, because reuse and p point at this element until here.
            if (reuse != old)
                m_spare.pop_back();
            continue;
        }
        moved = true;
        pieces.push_back(makePiece(row, n, std::move(wanted), figureWidth));
    }
    for (Piece& gone : m_pieces) {
        if (!gone.line)
            continue;
        // A shut piece has no children widget, so its line and rule are all there is to put away.
        if (!gone.open && m_spare.size() < MAX_SPARE_ROWS) {
            // Kept out of sight for the next longer table.
            for (QWidget* w : {gone.line, gone.rule}) {
                m_column->removeWidget(w);
                // Leaving the layout doesn't hide a widget: it is still a child of m_body and
                // would be painted where it last stood.
                w->hide();
            }
            m_spare.push_back(std::move(gone));
            continue;
        }
        for (QWidget* w : {gone.line, gone.children, gone.rule})
            if (w) {
                m_column->removeWidget(w);
                w->hide();
                w->deleteLater();
            }
    }
    m_pieces = std::move(pieces);

    m_total = empty ? QString() : human(m_table.total);
    if (moved) {
        // Lay the rows out again in their order, under the note for an empty period and
        // above the total, only one of which shows.
        if (!m_emptyNote)
            m_emptyNote = new EmptyNote(QStringLiteral("No time logged in this period."));
        QWidget* total = m_totalFigure ? m_totalFigure->parentWidget() : makeTotal();
        // Deleting a layout item leaves its widget alive, so the rows can be added again below.
        while (QLayoutItem* item = m_column->takeAt(0))
            delete item;
        m_column->addWidget(m_emptyNote);
        for (const Piece& p : m_pieces) {
            addShown(m_column, p.line);
            if (p.children)
                addShown(m_column, p.children);
            addShown(m_column, p.rule);
        }
        m_column->addWidget(total);
        m_emptyNote->setVisible(empty);
        total->setVisible(!empty);
    }
    // The figure exists by now: while it was null, moved was true and makeTotal() set it.
    m_totalFigure->setText(m_total);
}

// Expects id, open and shows to be filled in, and adds the widgets. They have no parent until
// rebuildRows() puts them in the column.
Totals::Piece Totals::makePiece(const TotalRow& row, int n, Piece piece, int figureWidth) {
    const Tokens& t = tokens();
    const int pad = qRound(t.spacing.rowPadY);
    const QString name = qs(row.name);
    const bool open = piece.open;
    auto* line = new HoverRow;
    auto* layout = new BaselineLayout(line);
    layout->setContentsMargins(0, pad, 0, pad);
    layout->setSpacing(qRound(t.px(0.35)));
    auto* chevron = new Button(ButtonKind::Fade);
    chevron->setGlyph(open ? Icon::ChevronDown : Icon::ChevronRight);
    chevron->setCheckable(true);
    chevron->setChecked(open);
    chevron->setAccessibleName(chevronName(open, name));
    chevron->setEnabled(!row.children.empty());
    setFocusKey(chevron, qs(row.id));
    connect(chevron, &QAbstractButton::clicked, this, [this, chevron] {
        // The row is looked up at the time of the click, because a reused chevron may by now stand
        // for another row than the one it was made for.
        for (const Piece& p : m_pieces)
            if (p.chevron == chevron) {
                // Rebuilt later: the button is inside what the rebuild removes.
                QMetaObject::invokeMethod(
                    this, [this, id = p.id, open = p.open] { setOpen(id, !open); }, Qt::QueuedConnection);
                return;
            }
    });
    layout->addWidget(chevron);
    auto* number = new Label(QString::number(n) + u'.',
                             TextStyle::display(TextSize::Small, ColorRole::InkFaint).withItalic());
    number->setAlignment(Qt::AlignRight);
    number->setFixedWidth(qRound(t.px(1.5)));
    number->setSpokenAs(QString());
    layout->addWidget(number);
    auto* nameLabel = new Label(name, TextStyle::display(TextSize::Medium));
    layout->addWidget(nameLabel);
    layout->addWidget(new Leader, 1);
    // Must stay the same sum as in rebuildRows(), whose text for comparing rows includes this
    // share.
    const int share = m_table.total > 0 ? int(roundHalfUp(double(row.ms) / double(m_table.total) * 100)) : 0;
    auto* shareLabel = new Label(QString::number(share) + u'%',
                                 TextStyle::body(TextSize::XSmall, ColorRole::InkFaint).withTabular());
    layout->addWidget(shareLabel);
    auto* figure = new Label(human(row.ms), TextStyle::display(TextSize::Medium).withTabular());
    figure->setAlignment(Qt::AlignRight);
    figure->setFixedWidth(figureWidth);
    layout->addWidget(figure);
    piece.line = line;
    piece.chevron = chevron;
    piece.number = number;
    piece.name = nameLabel;
    piece.share = shareLabel;
    piece.figure = figure;
    if (open) {
        auto* children = new Box;
        auto* column = new QVBoxLayout(children);
        // Chevron, number column and the two gaps between them, so the task names start under the
        // project's name.
        const int indent = chevron->sizeHint().width() + qRound(t.px(1.5)) + 2 * qRound(t.px(0.35));
        column->setContentsMargins(indent, 0, 0, pad);
        column->setSpacing(0);
        for (const TotalChild& child : row.children) {
            auto* childLine = new Box;
            auto* childLayout = new BaselineLayout(childLine);
            childLayout->setContentsMargins(0, qRound(t.px(0.15)), 0, qRound(t.px(0.15)));
            childLayout->setSpacing(qRound(t.px(0.35)));
            childLayout->addWidget(
                new Label(qs(child.name), TextStyle::body(TextSize::Small, ColorRole::InkSoft)));
            childLayout->addWidget(new Leader, 1);
            auto* childFigure = new Label(
                human(child.ms), TextStyle::display(TextSize::Small, ColorRole::InkSoft).withTabular());
            childFigure->setAlignment(Qt::AlignRight);
            childFigure->setFixedWidth(figureWidth);
            childLayout->addWidget(childFigure);
            column->addWidget(childLine);
        }
        piece.children = children;
    }
    piece.rule = new Rule;
    return piece;
}

// Sets m_totalFigure as a side effect and leaves it blank. rebuildRows() fills it and later finds
// this box again as the figure's parent.
QWidget* Totals::makeTotal() {
    const Tokens& t = tokens();
    auto* total = new Box;
    auto* totalRow = new BaselineLayout(total);
    totalRow->setContentsMargins(0, qRound(t.px(0.6)), 0, 0);
    totalRow->setSpacing(qRound(t.px(0.35)));
    totalRow->addWidget(new Label(QStringLiteral("Total"), TextStyle::smallCapsLarge()));
    totalRow->addWidget(new Leader, 1);
    m_totalFigure = new Label(QString(), TextStyle::display(TextSize::XLarge).withWeight(500).withTabular());
    totalRow->addWidget(m_totalFigure);
    return total;
}

// Gathered by rebuildRows() from the table, not read back from the widgets.
QStringList Totals::lines() const {
    return m_lines;
}

QString Totals::totalText() const {
    return m_total;
}

} // namespace hourglen::ui
