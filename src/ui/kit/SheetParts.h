#pragma once

#include "ui/look/Page.h"
#include "ui/look/Text.h"

class QBoxLayout;
class QLayout;
class QVBoxLayout;

namespace hourglen::ui {

// Small building blocks of the settings, transfer and guidance sheets.

/// A column whose gaps are given in rem, so they follow the density.
class Column : public Box {
public:
    explicit Column(qreal gapRem = 0.75, QWidget* parent = nullptr);
    void add(QWidget* widget, int stretch = 0);
    void addLayout(QLayout* layout);
    /// A gap of its own, in rem, on top of the column's gap.
    void addGap(qreal rem);

protected:
    void tokensChanged() override;

private:
    QVBoxLayout* m_column;
    qreal m_gap;
    QList<QPair<int, qreal>> m_gaps; // layout index, rem
};

/// A row of widgets whose gaps are given in rem.
class Line : public Box {
public:
    explicit Line(qreal gapRem = 0.5, QWidget* parent = nullptr);
    void add(QWidget* widget, int stretch = 0, Qt::Alignment alignment = Qt::AlignVCenter);
    void addStretch();

protected:
    void tokensChanged() override;

private:
    QBoxLayout* m_row;
    qreal m_gap;
};

/// The property that gives a view its role for screen readers: "dialog", "image" or
/// "status". Set it before the widget is first shown.
inline constexpr const char* ROLE_PROPERTY = "hourglenRole";
/// Installs the factory that reads ROLE_PROPERTY. Safe to call more than once.
void installViewRoles();

/// A wrapped paragraph.
Label* paragraph(const QString& text, const TextStyle& style);

} // namespace hourglen::ui
