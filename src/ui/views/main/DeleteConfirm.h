#pragma once

#include "ui/kit/Button.h"
#include "ui/kit/Paragraph.h"
#include "ui/kit/Sheet.h"

#include "domain/catalogue.h"

#include <string>
#include <vector>

namespace hourglen::ui {

/// What a delete confirmation is about.
struct DeleteTarget {
    enum class Kind { Project, Task };
    Kind kind = Kind::Project;
    Id id;
    std::string name;
    ProjectImpact impact; ///< what goes with a project
};

/// The confirmation before a project or task is deleted: what else goes with it, "Keep it"
/// and "Delete". It only asks; the window closes it.
class DeleteConfirm : public Sheet {
    Q_OBJECT
public:
    DeleteConfirm(const DeleteTarget& target, QWidget* host);

    /// The body's words, for the target.
    static std::vector<TextRun> bodyFor(const DeleteTarget& target);
    QString bodyText() const;
    /// What it asks about, as it was when it opened.
    const DeleteTarget& target() const { return m_target; }

signals:
    void confirmed();
    void kept();

private:
    DeleteTarget m_target;
    Paragraph* m_body;
    Button* m_keep;
    Button* m_delete;
};

} // namespace hourglen::ui
