#pragma once

#include "ui/look/Page.h"
#include "ui/viewmodels/Derived.h"

#include <QStringList>

#include <set>
#include <string>
#include <vector>

class QVBoxLayout;

namespace hourglen::ui {

class Button;
class EmptyNote;
class Label;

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
    /// The widgets of one row of the table, and what they show.
    struct Piece {
        std::string id;
        bool open = false;
        QString shows;
        QWidget* line = nullptr;
        Button* chevron = nullptr;
        Label* number = nullptr;
        Label* name = nullptr;
        Label* share = nullptr;
        Label* figure = nullptr;
        QWidget* children = nullptr; ///< the tasks, while open
        QWidget* rule = nullptr;
    };
    void rebuild();
    void rebuildRows();
    Piece makePiece(const TotalRow& row, int n, Piece piece, int figureWidth);
    QWidget* makeTotal();

    TotalsTable m_table;
    std::vector<Piece> m_pieces;
    std::vector<Piece> m_spare; ///< closed rows hidden when the table got shorter
    static constexpr std::size_t MAX_SPARE_ROWS = 40;
    Label* m_totalFigure = nullptr;
    EmptyNote* m_emptyNote = nullptr; ///< shown for a period with nothing logged
    bool m_built = false;
    std::set<std::string> m_open;
    QWidget* m_body; ///< the rows and the total
    QVBoxLayout* m_column;
    QStringList m_lines;
    QString m_total;
};

} // namespace hourglen::ui
