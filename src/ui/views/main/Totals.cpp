#include "Totals.h"
#include "ui/look/QtStrings.h"

#include "ui/kit/Focus.h"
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
    , m_column(new QVBoxLayout(this)) {
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

void Totals::tokensChanged() {
    Box::tokensChanged();
    if (m_built)
        rebuild();
}

void Totals::setTable(const TotalsTable& table) {
    if (m_built && table == m_table)
        return;
    m_table = table;
    rebuild();
}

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

void Totals::rebuildRows() {
    clearLayout(m_column);
    m_lines.clear();
    const Tokens& t = tokens();
    const int pad = qRound(t.spacing.rowPadY);
    const int figureWidth = qCeil(textWidth(t.font(TextStyle::display(TextSize::Medium).withTabular()),
                                            QStringLiteral("000h 00m"), true));
    if (m_table.rows.empty()) {
        m_column->addWidget(new EmptyNote(QStringLiteral("No time logged in this period.")));
        m_total.clear();
        return;
    }
    int n = 0;
    for (const TotalRow& row : m_table.rows) {
        ++n;
        const QString name = qs(row.name);
        const bool open = m_open.count(row.id) > 0 && !row.children.empty();
        auto* line = new HoverRow;
        auto* layout = new BaselineLayout(line);
        layout->setContentsMargins(0, pad, 0, pad);
        layout->setSpacing(qRound(t.px(0.35)));
        auto* chevron = new Button(ButtonKind::Fade);
        chevron->setGlyph(open ? Icon::ChevronDown : Icon::ChevronRight);
        chevron->setCheckable(true);
        chevron->setChecked(open);
        chevron->setAccessibleName((open ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + name);
        chevron->setEnabled(!row.children.empty());
        setFocusKey(chevron, qs(row.id));
        const std::string id = row.id;
        connect(chevron, &QAbstractButton::clicked, this, [this, id, open] {
            // Rebuilt later: the button is inside what the rebuild removes.
            QMetaObject::invokeMethod(
                this, [this, id, open] { setOpen(id, !open); }, Qt::QueuedConnection);
        });
        layout->addWidget(chevron);
        auto* number = new Label(QString::number(n) + u'.',
                                 TextStyle::display(TextSize::Small, ColorRole::InkFaint).withItalic());
        number->setAlignment(Qt::AlignRight);
        number->setFixedWidth(qRound(t.px(1.5)));
        number->setSpokenAs(QString());
        layout->addWidget(number);
        layout->addWidget(new Label(name, TextStyle::display(TextSize::Medium)));
        layout->addWidget(new Leader, 1);
        const int share =
            m_table.total > 0 ? int(roundHalfUp(double(row.ms) / double(m_table.total) * 100)) : 0;
        const QString shareText = QString::number(share) + u'%';
        layout->addWidget(
            new Label(shareText, TextStyle::body(TextSize::XSmall, ColorRole::InkFaint).withTabular()));
        auto* figure = new Label(human(row.ms), TextStyle::display(TextSize::Medium).withTabular());
        figure->setAlignment(Qt::AlignRight);
        figure->setFixedWidth(figureWidth);
        layout->addWidget(figure);
        m_column->addWidget(line);
        m_lines << name + u'|' + shareText + u'|' + human(row.ms);
        if (open) {
            auto* children = new Box;
            auto* column = new QVBoxLayout(children);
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
                m_lines << QStringLiteral("  ") + qs(child.name) + u'|' + human(child.ms);
            }
            m_column->addWidget(children);
        }
        m_column->addWidget(new Rule);
    }
    auto* total = new Box;
    auto* totalRow = new BaselineLayout(total);
    totalRow->setContentsMargins(0, qRound(t.px(0.6)), 0, 0);
    totalRow->setSpacing(qRound(t.px(0.35)));
    totalRow->addWidget(new Label(QStringLiteral("Total"), TextStyle::smallCapsLarge()));
    totalRow->addWidget(new Leader, 1);
    m_total = human(m_table.total);
    totalRow->addWidget(
        new Label(m_total, TextStyle::display(TextSize::XLarge).withWeight(500).withTabular()));
    m_column->addWidget(total);
}

QStringList Totals::lines() const {
    return m_lines;
}

QString Totals::totalText() const {
    return m_total;
}

} // namespace hourglen::ui
