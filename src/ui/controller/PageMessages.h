#pragma once

#include "PageState.h"

#include "core/DatabaseHandle.h"

#include <QObject>
#include <QString>

#include <optional>

namespace hourglen::ui {

class MainView;
class Transfer;

/// The lines over the page's content: the ledger's error, the undo offered after a change
/// or a restore, and the notice; each follows the holder, and their buttons are heard here.
class PageMessages : public QObject {
public:
    PageMessages(DatabaseHandle& holder, Transfer& transfer, MainView& page, PageState& state,
                 QObject* parent = nullptr);

    /// Follows the holder's changes to the error, the undo offer and the notice.
    void follow(unsigned changes);
    /// The line under the masthead; none clears it. A new one replaces the old.
    void setNotice(std::optional<QString> notice);
    void showUndo();

private:
    void showError();

    DatabaseHandle& m_holder;
    Transfer& m_transfer;
    MainView& m_page;
    PageState& m_state;
};

} // namespace hourglen::ui
