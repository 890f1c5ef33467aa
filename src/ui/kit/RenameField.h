#pragma once

#include "TextField.h"

#include "domain/types.h"

#include <QKeyEvent>

#include <functional>
#include <optional>

namespace hourglen::ui {

/// The field a name is edited in. Enter commits text that is not blank; Escape cancels;
/// leaving commits text that is not blank and cancels otherwise.
class RenameField : public TextField {
public:
    std::function<void(std::optional<QString>)> onDone; // the trimmed name, or none to cancel

    RenameField() {
        setAccessibleName(QStringLiteral("New name"));
        setMaxLength(int(NAME_MAX));
        connect(this, &QLineEdit::returnPressed, this, [this] {
            const QString name = text().trimmed();
            if (!name.isEmpty())
                finish(name);
        });
    }
    void begin(const QString& current) {
        m_done = false;
        setText(current);
        selectAll();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            finish(std::nullopt);
            // The page's own Escape rules still apply.
            event->ignore();
            return;
        }
        TextField::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        TextField::focusOutEvent(event);
        if (isVisible() && !m_done) {
            const QString name = text().trimmed();
            finish(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
        }
    }

private:
    void finish(std::optional<QString> name) {
        if (m_done)
            return;
        m_done = true;
        if (onDone)
            onDone(std::move(name));
    }
    bool m_done = true;
};

} // namespace hourglen::ui
