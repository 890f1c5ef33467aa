/*
 * Shows the error, undo and notice lines and hears their buttons. `follow` reads the holder's
 * change bits and redraws the lines they name. The undo line has two sources, the holder's offer
 * and the transfer's restore offer, and the holder's wins.
 */
#include "PageMessages.h"

#include "Transfer.h"
#include "ui/look/QtStrings.h"
#include "ui/views/main/MainView.h"

namespace hourglen::ui {

PageMessages::PageMessages(DatabaseHandle& holder, Transfer& transfer, MainView& page, PageState& state,
                           QObject* parent)
    : QObject(parent)
    , m_holder(holder)
    , m_transfer(transfer)
    , m_page(page)
    , m_state(state) {
    m_transfer.onOfferChanged([this] { showUndo(); });
    connect(&m_page, &MainView::errorDismissed, this, [this] { m_holder.dismissError(); });
    connect(&m_page, &MainView::noticeDismissed, this, [this] { setNotice(std::nullopt); });
    connect(&m_page, &MainView::undoRequested, this, [this] {
        if (const auto& offer = m_holder.undoState(); offer && offer->undo) {
            // Copied before the call, because undoing may clear the offer and with it the function
            // being run.
            auto undo = offer->undo;
            undo();
        } else if (m_transfer.restoreOffer()) {
            m_transfer.undoRestore();
        }
    });
    connect(&m_page, &MainView::undoDismissed, this, [this] {
        // Both offers are dropped before the redraw, or the one left would appear in the other's
        // place.
        m_transfer.dropRestoreOffer();
        m_holder.clearUndo();
        showUndo();
    });
}

void PageMessages::follow(unsigned changes) {
    if (changes & DatabaseHandle::ErrorChanged)
        showError();
    if (changes & DatabaseHandle::UndoChanged)
        showUndo();
    // With no notice to take, the line on the page stays as it was.
    if (changes & DatabaseHandle::NoticeChanged)
        if (std::optional<std::string> notice = m_holder.takeNotice())
            setNotice(qs(*notice));
}

void PageMessages::setNotice(std::optional<QString> notice) {
    // Kept in the page state as well as shown, so the two agree.
    m_state.notice = std::move(notice);
    m_page.showNotice(m_state.notice);
}

void PageMessages::showUndo() {
    const auto& offer = m_holder.undoState();
    // A restore's offer gives way to any later one, as one deletion's does to the next.
    if (offer)
        m_transfer.dropRestoreOffer();
    m_page.showUndo(offer ? std::optional<QString>(qs(offer->label)) : m_transfer.restoreOffer());
}

void PageMessages::showError() {
    const auto& error = m_holder.error();
    m_page.showError(error ? std::optional<QString>(qs(*error)) : std::nullopt);
}

} // namespace hourglen::ui
