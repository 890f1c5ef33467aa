#pragma once

#include "ui/kit/Primitives.h"
#include "ui/look/Page.h"
#include "ui/viewmodels/MainInputs.h"

#include "domain/types.h"

#include <map>
#include <vector>

class QVBoxLayout;

namespace hourglen::ui {

class EntryRow;

/// Section II: today's entries, latest first, each with its times, what it was, its note,
/// its finished pauses and its worked time; edit and delete on each row.
class EntryList : public Box {
    Q_OBJECT
public:
    explicit EntryList(QWidget* parent = nullptr);
    ~EntryList() override;

    /// The entries in the order given, named from the names given, measured at `now`.
    void setInputs(const EntryListInputs& inputs);
    /// Moves running rows' figures to `now`.
    void setNow(Millis now);
    /// The rows are filled again at the next `setInputs` (the time zone changed: the same
    /// entry reads other times).
    void refillRows() { m_filledFrom.clear(); }

    int rowCount() const { return int(m_order.size()); }
    /// The texts of a row, for tests: times, name, project, figure, note, pauses.
    QStringList rowTexts(int index) const;

signals:
    void edit(const QString& entryId);
    void remove(const QString& entryId);

protected:
    void tokensChanged() override;

private:
    EmptyNote* m_empty;
    Box* m_rowsBox;
    QVBoxLayout* m_rows;
    std::map<Id, EntryRow*> m_rowOf;
    std::vector<Id> m_order;
    // What each row was last filled from: a row whose entry and names did not change is
    // left as it is (the running one still follows the clock).
    std::map<Id, List<Entry>::Ref> m_filledFrom;
    Names m_filledNames;
};

} // namespace hourglen::ui
