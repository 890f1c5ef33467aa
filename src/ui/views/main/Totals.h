#pragma once

#include "ui/look/Page.h"
#include "ui/viewmodels/Derived.h"

#include <QStringList>

#include <set>
#include <string>

class QVBoxLayout;

namespace hourglen::ui {

/// Section IV's table: a row per project with its share and time, open to its tasks, and
/// the grand total. Which rows are open is kept by row id across periods.
class Totals : public Box {
    Q_OBJECT
public:
    explicit Totals(QWidget* parent = nullptr);

    void setTable(const TotalsTable& table);
    const TotalsTable& table() const { return m_table; }
    /// The lines shown, for tests: "name|share|time" per row and "  name|time" per child.
    QStringList lines() const;
    QString totalText() const;
    void setOpen(const std::string& rowId, bool open);

protected:
    void tokensChanged() override;

private:
    void rebuild();
    void rebuildRows();

    TotalsTable m_table;
    bool m_built = false;
    std::set<std::string> m_open;
    QVBoxLayout* m_column;
    QStringList m_lines;
    QString m_total;
};

} // namespace hourglen::ui
