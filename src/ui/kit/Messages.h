#pragma once

#include "Button.h"
#include "ui/look/Motion.h"
#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include <QPointer>

namespace hourglen::ui {

/// The undo offer: a bar at the bottom centre of the host, above everything, in ink with
/// paper text, at most 30 rem wide and never wider than the host less 2 rem. It holds the
/// change's label, "Undo" and a dismiss mark. It never hides itself: the holder's offer
/// expires, and the owner hides the toast (`withdraw`).
class UndoToast : public Surface {
    Q_OBJECT
public:
    explicit UndoToast(QWidget* host);
    ~UndoToast() override;

    /// Shows the offer with the change's label ("Entry deleted."), rising into place.
    /// A newer offer replaces the one showing.
    void offer(const QString& label);
    void withdraw();
    QString label() const;
    /// Off while the window is the compact widget: the offer stands but is not drawn until
    /// the full window is back.
    void setAllowed(bool allowed);

signals:
    void undoRequested();
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void tokensChanged() override;

private:
    void place();
    /// Hides, handing the focus back to where the keyboard came from.
    void goAway();

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_cameFrom;
    QMetaObject::Connection m_focusWatch;
    Label* m_label;
    Button* m_undo;
    Button* m_dismiss;
    RiseIn* m_rise;
    bool m_offered = false;
    bool m_allowed = true;
};

/// The storage failure that must be seen: "Not saved" and the message on an attention box
/// with an amber bar down its left edge, and a dismiss mark. It stays until dismissed.
class ErrorBanner : public Surface {
    Q_OBJECT
public:
    explicit ErrorBanner(QWidget* parent = nullptr);

    /// Shows the holder's message, announced as an alert.
    void showError(const QString& message);
    QString message() const;

signals:
    void dismissRequested();

protected:
    void tokensChanged() override;

private:
    Label* m_heading;
    Label* m_message;
    Button* m_dismiss;
};

/// The notice line under the masthead: a pale box with one line of text and a dismiss
/// mark; announced as a status. A new notice replaces the old; it stays until dismissed.
class NoticeLine : public Surface {
    Q_OBJECT
public:
    explicit NoticeLine(QWidget* parent = nullptr);

    void showNotice(const QString& text);
    QString text() const;

signals:
    void dismissRequested();

protected:
    void tokensChanged() override;

private:
    Label* m_text;
    Button* m_dismiss;
};

} // namespace hourglen::ui
